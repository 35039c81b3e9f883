#include "support/widget_data.hpp"

#include <filesystem>

#include "support/audio_writers.hpp"
#include "support/qdm_writer.hpp"
#include "support/tempdir.hpp"

namespace testsupport {

namespace {

// root/name, its folders made.
std::string place(const std::string& root, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(root) / name;
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

}  // namespace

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
        writeWav(place(root, s.name), format, pcm16Bytes(tone));
    }
}

std::string writePushButtonModel() {
    QdmSubMesh m = makeSquare(0, "pushbutton", 0.5f);
    for (QdmVertex& v : m.vertices) v.position[1] *= 2.0f;
    return writeQdm({m});
}

void writeWidgetData(const std::string& root) {
    writeWidgetSounds(root);
    writeFile(place(root, "digit/pushbutton.qdm"), writePushButtonModel());
    writeFile(place(root, "cursor/cursor.qdm"), writeQdm({makeSquare(0, "cursor", 0.5f)}));
}

}  // namespace testsupport
