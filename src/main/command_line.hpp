#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The process arguments as UTF-8 text (item 0 is the program path). An
// argument that is not valid UTF-8 becomes the empty string.
class CommandLine {
public:
    CommandLine(int argc, char** argv);
    std::vector<std::string> items;
};

bool isUtf8(const std::string& s);

// A port given on a command line: a whole number in 1..65535, else
// std::out_of_range naming the argument.
uint16_t parsePort(const std::string& text);

// What online play needs from the command line.
struct NetworkArguments {
    std::string handleName;
    uint16_t port = 0;
    std::string host;
};
