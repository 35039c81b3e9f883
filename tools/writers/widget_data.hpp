#pragma once

#include <string>

// The fixed data files of the widget module.
namespace writers {

// The menus' sound effects "se/click.wav", "se/closeframe.wav",
// "se/focus.wav" and "se/talk.wav" under root: tones of pitches of their
// own, each `seconds` long.
void writeWidgetSounds(const std::string& root, double seconds = 0.1);

// The push-button marker: a white rectangle from (-0.5, -1) to (0.5, 1), so
// at the widget's scale it fills the button's size exactly.
std::string writePushButtonModel();

}  // namespace writers
