/*
 * Writes each demo asset under one root folder and returns the relative paths in the order they
 * were written. writeDemoData sends nearly every asset through a local Folder, whose path()
 * records the relative name before resolving it against the root. put() writes bytes as given.
 * wav() wraps samples as 16-bit PCM at SOUND_RATE, and ogg() encodes them as one-channel Vorbis at
 * the same rate. The returned list follows call order, so reordering the calls below reorders the
 * list.
 */
#include "assets.hpp"

#include <functional>

#include "figures.hpp"
#include "props.hpp"
#include "sounds.hpp"
#include "writers/audio.hpp"
#include "writers/digit_model.hpp"
#include "writers/file.hpp"
#include "writers/widget_data.hpp"

namespace demodata {

namespace {

class Folder {
public:
    explicit Folder(std::string r) : root(std::move(r)) {}

    // Every writer below goes through here, so recording happens in exactly one place. The name is
    // pushed before the file is written.
    std::string path(const std::string& name) {
        written.push_back(name);
        return writers::placeIn(root, name);
    }
    void put(const std::string& name, const std::string& bytes) { writers::writeFile(path(name), bytes); }
    // Only the rate is set on the format; every other field keeps WavFormat's defaults.
    void wav(const std::string& name, const std::vector<int16_t>& samples) {
        writers::WavFormat format;
        format.rate = SOUND_RATE;
        writers::writeWav(path(name), format, writers::pcm16Bytes(samples));
    }
    // One channel at SOUND_RATE, with "LOOP=0" passed as the stream's only comment string.
    void ogg(const std::string& name, const std::vector<int16_t>& samples) {
        writers::writeOggVorbis(path(name), samples, 1, SOUND_RATE, {"LOOP=0"});
    }

    const std::string root;
    // Relative names in call order; writeDemoData returns this list.
    std::vector<std::string> written;
};

}  // namespace

std::vector<std::string> writeDemoData(const std::string& root) {
    Folder out(root);
    // Fixed files the modules load.
    out.put("cursor/cursor.qdm", writeCursorModel());
    out.put("digit/digit.qdm", writers::writeOutlinedDigitModel("ink.png"));
    out.put("digit/ink.png", writers::writeDigitInkTexture());
    out.put("digit/pushbutton.qdm", writers::writePushButtonModel());
    // This writer takes the root itself rather than going through Folder, so nothing records its
    // files.
    writers::writeWidgetSounds(root);
    // Adds those four names by hand so they still appear in the returned list, right after the
    // digit files.
    for (const char* se : {"se/click.wav", "se/closeframe.wav", "se/focus.wav", "se/talk.wav"}) out.written.push_back(se);
    out.put("action/icon/enemy.qdm", writeEnemyArrowModel());
    out.put("action/icon/first_aid_kit.qdm", writeFirstAidKitModel());
    out.put("action/lifebar/lifebar.qdm", writeLifeBarModel());
    out.put("action/lifebar/icon.png", writeLifeBarPlaceholder());
    out.put("player/hero/icon.png", writeFaceIcon(0x2858c8, 0x5a3214, 0xecc4a0));
    out.put("player/mira/icon.png", writeFaceIcon(0x1e965a, 0xc83c28, 0xf4d0b0));

    // The cast.
    for (const FigureLook& look : castLooks()) {
        // "chara/<name>/<name>" plus an extension, the layout castLooks promises for each figure.
        const std::string folder = "chara/" + look.name + "/" + look.name;
        out.put(folder + ".qdm", writeFigureModel(look));
        out.put(folder + ".arm", writeFigureArmature(look));
        out.put(folder + ".png", writePalette(look.palette));
    }

    // The level and its props.
    out.put("stage/field/field.qdm", writeFieldModel());
    out.put("stage/field/field.qdt", writeFieldTriangles());
    out.put("stage/field/grass.png", writeGrassTexture());
    out.put("stage/field/path.png", writePathTexture());
    out.put("stage/field/stone.png", writeStoneTexture());
    out.put("stage/field/paving.png", writePavingTexture());
    out.put("stage/gate/gate.qdm", writeGateModel());
    out.put("stage/gate/gate.png", writeGatePalette());
    out.put("stage/gate/gate.arm", writePropArmature());
    out.put("item/potion/potion.qdm", writePotionModel());
    out.put("item/potion/potion.png", writePotionPalette());
    out.put("item/potion/potion.arm", writePropArmature());
    out.put("effect/spark.qdm", writeSparkModel());
    out.put("effect/marker.qdm", writeHeroMarkerModel());
    out.put("effect/trail.png", writeTrailTexture());

    // Sounds, the hero's voice and music.
    out.wav("se/slash.wav", slashSound());
    out.wav("se/hit.wav", hitSound());
    out.wav("se/guard.wav", guardSound());
    out.wav("se/down.wav", downSound());
    out.wav("se/pick.wav", pickSound());
    out.wav("voice/hero/special.wav", shoutVoice());
    out.ogg("bgm/title.ogg", titleMusic());
    out.ogg("bgm/field.ogg", fieldMusic());
    // The caller turns this list into its stamp file.
    return out.written;
}

}  // namespace demodata
