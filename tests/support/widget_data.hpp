// The fixed data files of the widget module for tests.
#pragma once

#include <string>

#include "writers/widget_data.hpp"

namespace testsupport {

using namespace writers;

// The sounds, "digit/pushbutton.qdm" and, for input nodes,
// "cursor/cursor.qdm" (a square of side 1) under root.
void writeWidgetData(const std::string& root);

}  // namespace testsupport
