/*
 * Builds the widget module's fixed data: generated tones saved as WAV sound effects, and a
 * stretched square for the push button.
 */
#include "writers/widget_data.hpp"

#include <vector>

#include "writers/audio.hpp"
#include "writers/file.hpp"
#include "writers/qdm.hpp"

namespace writers {

void writeWidgetSounds(const std::string& root, double seconds) {
    const struct {
        const char* name;
        double pitch;
    } sounds[] = {{"se/click.wav", 1760.0}, {"se/closeframe.wav", 440.0}, {"se/focus.wav", 1320.0}, {"se/talk.wav", 660.0}};
    const int rate = 22050;
    for (const auto& s : sounds) {
        const std::vector<int16_t> tone = sineWave(s.pitch, seconds, rate, 1, 0.25);
        WavFormat format;
        format.rate = rate;
        // placeIn makes the se folder under root before each write.
        writeWav(placeIn(root, s.name), format, pcm16Bytes(tone));
    }
}

std::string writePushButtonModel() {
    QdmSubMesh m = makeSquare(0, "pushbutton", 0.5f);
    // Doubling y turns the 1-by-1 square into a rectangle 1 wide and 2 tall.
    for (QdmVertex& v : m.vertices) v.position[1] *= 2.0f;
    return writeQdm({m});
}

}  // namespace writers
