// Writes the demo data's binary assets into the given folder.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "support/audio_writers.hpp"
#include "support/digit_model.hpp"
#include "support/tempdir.hpp"
#include "support/widget_data.hpp"

namespace {

// The path of root/name, its folders made.
std::string place(const std::string& root, const std::string& name) {
    std::filesystem::path path = std::filesystem::path(root) / name;
    std::filesystem::create_directories(path.parent_path());
    return path.string();
}

// A calm arpeggio that loops from its start: eight seconds of mono sound.
std::vector<int16_t> titleMusic(int rate) {
    static const double notes[] = {220.0, 277.18, 329.63, 440.0, 329.63, 277.18,
                                   196.0, 246.94, 293.66, 392.0, 293.66, 246.94};
    std::vector<int16_t> samples;
    const double beat = 8.0 / 24;
    for (int i = 0; i < 24; ++i) {
        std::vector<int16_t> tone = testsupport::sineWave(notes[i % 12], beat, rate, 1, 0.25);
        // A soft attack and release, so the notes do not click.
        size_t n = tone.size();
        for (size_t k = 0; k < n; ++k) {
            double env = std::min(1.0, std::min(double(k), double(n - k)) / (0.02 * rate));
            samples.push_back(int16_t(tone[k] * env));
        }
    }
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <data folder>\n", argv[0]);
        return 2;
    }
    try {
        std::string root = argv[1];
        testsupport::writeFile(place(root, "digit/digit.qdm"), testsupport::writeDigitModel());
        const int rate = 22050;
        testsupport::writeOggVorbis(place(root, "bgm/title.ogg"), titleMusic(rate), 1, rate, {"LOOP=0"});
        testsupport::writeWidgetSounds(root);
        testsupport::writeFile(place(root, "digit/pushbutton.qdm"), testsupport::writePushButtonModel());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
