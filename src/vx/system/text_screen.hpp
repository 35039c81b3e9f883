// Text alone on the window, white on black: a screen of the start-up's own
// for the moments before a game draws anything (connecting, a start that
// failed).
#pragma once

#include <string>
#include <vector>

class VxFont;
class VxScreen;

// The text in lines at most maxWidth pixels wide in the font's current
// size: broken at each line end, at blanks, and a word too long for a line
// between its characters. Blank lines are left out.
std::vector<std::string> VxTextScreen_lines(VxFont& font, const std::string& text, int maxWidth);

// The font size for a window height: a line of text per 24 rows, at least
// 12 pixels.
int VxTextScreen_pixelSize(int windowHeight);

// Clears the window to black, draws the text in the font (set to the size
// above) as lines centred in it, and shows it. Leaves OpenGL as it found it.
void VxTextScreen_show(VxScreen& screen, VxFont& font, const std::string& text);
