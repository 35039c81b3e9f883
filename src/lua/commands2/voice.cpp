// The voice player: a named character speaks the clip
// "voice/<name>/<animation>.wav" whenever its animation changes to one
// that has a clip.
#include <memory>
#include <string>
#include <vector>

#include "lua/commands/commands.hpp"
#include "vx/audio/mixer.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/file/path.hpp"

namespace libcommands2 {

namespace {

// On ENTER loads the clips of the node's voice folder, one per animation
// (by file name); on an UPDATE whose animation has just changed plays that
// animation's clip at the node, cutting off its previous one (every clip
// has the player as its tag). A node without a name has no folder.
class VoicePlayer : public Command {
public:
    ExecuteResult executeCommand(NodeAnimator& node, const Event& event) override {
        if (event.type == Event::ENTER)
            load(node);
        else if (event.type == Event::UPDATE)
            play(node);
        return CONTINUE;
    }

private:
    void load(const NodeAnimator& node) {
        const char* name = node.getName();
        if (!name) return;
        const std::string folder = std::string("voice/") + name + "/";
        const VxDirectory directory(folder);
        for (VxDirectory::Iterator entry = directory.begin(); entry != directory.end(); ++entry) {
            const std::string file = *entry;
            // Skips "." and ".."; ".wav" alone names the empty animation
            // name. The extension is compared case by case.
            if (file.size() <= 3 || file.compare(file.size() - 4, 4, ".wav") != 0) continue;
            const int k = node.getAnimationIndexOf(file.substr(0, file.size() - 4).c_str());
            if (k < 0) continue;
            if (buffers.size() <= size_t(k)) buffers.resize(size_t(k) + 1);
            // A clip that cannot be loaded stops here; those read so far stay.
            buffers[size_t(k)] = VxSoundBuffer::load((folder + file).c_str());
        }
    }

    void play(const NodeAnimator& node) {
        const Timer::Item& now = node.getTimer().current;
        if (now.event != Timer::CHANGE) return;
        if (now.index < 0 || size_t(now.index) >= buffers.size()) return;
        const std::shared_ptr<VxSoundBuffer>& clip = buffers[size_t(now.index)];
        if (clip) mixer.playSound(clip.get(), this, node.getPosition());
    }

    VxMixer mixer;
    std::vector<std::shared_ptr<VxSoundBuffer>> buffers;
};

int playVoice(lua_State* L) { return libcommands::newCommand(L, new VoicePlayer()); }

}  // namespace

extern const luaL_Reg voice[] = {
    ZARV_LUA_FUNCTION(playVoice),
    {nullptr, nullptr},
};

}  // namespace libcommands2
