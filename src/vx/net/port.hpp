// The port rule of every command line: a whole number in 1..65535.
#pragma once

// Reads `text` as a port: 1 to 5 digits and nothing else, with a value in
// 1..65535. Returns false (and leaves `port` alone) for anything else; each
// program words its own message.
bool VxPort_parse(const char* text, int& port);
