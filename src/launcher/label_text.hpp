// Text as the launcher's labels, tooltips and alerts show it.
#pragma once

#include <string>

// The text written so that FLTK draws it as it is: FLTK reads '@' in a
// label as the start of a symbol, and "@@" draws one '@'.
std::string labelText(const std::string& text);
