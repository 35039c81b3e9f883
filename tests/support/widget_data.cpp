// The widget module's fixed data files for tests.
#include "support/widget_data.hpp"

#include "support/qdm_writer.hpp"
#include "writers/file.hpp"

namespace testsupport {

void writeWidgetData(const std::string& root) {
    writeWidgetSounds(root);
    writeFile(placeIn(root, "digit/pushbutton.qdm"), writePushButtonModel());
    writeFile(placeIn(root, "cursor/cursor.qdm"), writeQdm({makeSquare(0, "cursor", 0.5f)}));
}

}  // namespace testsupport
