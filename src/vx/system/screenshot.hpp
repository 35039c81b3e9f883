#pragma once

// Saves a picture of the window (width x height RGB pixels, bottom row
// first, as OpenGL reads them back) as "$HOME/%03d.png", the lowest free
// number at or above the process-wide counter. The file appears whole or
// not at all. std::runtime_error "<file>: couldn't write the screenshot:
// <reason>" when it cannot be written, or when no number up to 999 is free
// ("999.png: ...: no free number from <first> to 999").
void takeScreenShot(int width, int height, const unsigned char* rgb);

// The counter the next search starts from (never reset).
int VxScreenShot_counter();
