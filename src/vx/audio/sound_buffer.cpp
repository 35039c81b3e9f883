// WAV sounds converted once to the device's format: VxSoundBuffer.
//
// The RIFF chunks are walked here. Integer PCM (in the plain or the
// extensible header) is converted straight from the file's bytes; ADPCM is
// handed to SDL's loader as a plain file of the two chunks it needs, since
// SDL's own walk knows no pad bytes and few chunk orders.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "vx/audio/audio_lock.hpp"
#include "vx/audio/converter.hpp"
#include "vx/audio/sound_buffer.hpp"
#include "vx/file/path.hpp"

namespace {

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(std::string& s, size_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A chunk id as text, with '?' for bytes that are no printable letters.
std::string chunkName(const unsigned char* id) {
    std::string s = "\"";
    for (int i = 0; i < 4; ++i) s += id[i] >= 0x20 && id[i] < 0x7F ? char(id[i]) : '?';
    return s + "\"";
}

// The two chunks of a WAV file that loading needs.
struct Chunks {
    const unsigned char* format = nullptr;
    size_t formatLength = 0;
    const unsigned char* data = nullptr;
    size_t dataLength = 0;
};

// Walks the file: "RIFF", its length (which some writers leave out),
// "WAVE", then chunks, each followed by a pad byte when its length is odd.
// Any chunks may stand before the "fmt " chunk (with at least the 16 bytes
// of its format record) and between it and the "data" chunk; every chunk up
// to "data" must lie inside the file, what follows it is not read. A "data"
// length of 0xFFFFFFFF, which a writer streaming to a pipe leaves, means the
// rest of the file. Empty when the walk fits; else what is wrong.
std::string walkChunks(const unsigned char* bytes, size_t size, Chunks& out) {
    if (size == 0) return "the file is empty";
    if (size < 8 || std::memcmp(bytes, "RIFF", 4) != 0) return "no RIFF header";
    size_t at = 8;
    if (std::memcmp(bytes + 4, "WAVE", 4) != 0) {
        if (size < 12 || std::memcmp(bytes + 8, "WAVE", 4) != 0) return "a RIFF file of another form than WAVE";
        at = 12;
    }
    while (size - at >= 8) {
        const unsigned char* chunk = bytes + at;
        const bool isData = std::memcmp(chunk, "data", 4) == 0;
        const uint32_t written = le32(chunk + 4);
        const size_t length = isData && written == 0xFFFFFFFFu ? size - at - 8 : written;
        if (length > size - at - 8) return "the " + chunkName(chunk) + " chunk runs past the end of the file";
        if (isData) {
            if (out.format == nullptr) return "a \"data\" chunk before the \"fmt \" chunk";
            out.data = chunk + 8;
            out.dataLength = length;
            return "";
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0 && out.format == nullptr) {
            if (length < 16) return "a \"fmt \" chunk of " + std::to_string(length) + " bytes (16 at least)";
            out.format = chunk + 8;
            out.formatLength = length;
        }
        at = std::min(size, at + 8 + length + (length & 1));
    }
    return out.format != nullptr ? "no \"data\" chunk" : "no \"fmt \" chunk";
}

constexpr uint16_t kPCM = 1, kMicrosoftADPCM = 2, kFloat = 3, kALaw = 6, kMuLaw = 7, kIMAADPCM = 0x11,
                   kExtensible = 0xFFFE;
const char* const kPlayable = "(8- and 16-bit PCM and 4-bit IMA and Microsoft ADPCM play)";

// The format record of a "fmt " chunk.
struct Format {
    uint16_t tag = 0;  // of an extensible header, its sub-format
    bool extensible = false;
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

// Reads the format record, the sub-format of an extensible one included;
// empty when it can be read, else what is wrong with the file.
std::string readFormat(const Chunks& c, Format& f) {
    f.tag = le16(c.format);
    f.channels = le16(c.format + 2);
    f.rate = int(std::min<uint32_t>(le32(c.format + 4), INT_MAX));
    f.bits = le16(c.format + 14);
    if (f.tag != kExtensible) return "";
    // cbSize, valid bits, channel mask, then the sub-format's GUID, whose
    // first two bytes are a format tag when the rest is this.
    static const unsigned char kTagGuid[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    if (c.formatLength < 40)
        return "an extensible \"fmt \" chunk of " + std::to_string(c.formatLength) + " bytes (40 at least)";
    f.extensible = true;
    f.tag = std::memcmp(c.format + 26, kTagGuid, sizeof kTagGuid) == 0 ? le16(c.format + 24) : 0;
    return "";
}

// A format that does not play, in words with what plays.
std::string unsupported(const Format& f) {
    char what[64];
    switch (f.tag) {
    case kPCM: std::snprintf(what, sizeof what, "%d-bit PCM", f.bits); break;
    case kFloat: std::snprintf(what, sizeof what, "%d-bit float", f.bits); break;
    case kALaw: std::snprintf(what, sizeof what, "A-law"); break;
    case kMuLaw: std::snprintf(what, sizeof what, "mu-law"); break;
    case kMicrosoftADPCM: std::snprintf(what, sizeof what, "%d-bit Microsoft ADPCM", f.bits); break;
    case kIMAADPCM: std::snprintf(what, sizeof what, "%d-bit IMA ADPCM", f.bits); break;
    case 0: std::snprintf(what, sizeof what, "an unknown sub-format"); break;
    default: std::snprintf(what, sizeof what, "format 0x%04X", unsigned(f.tag)); break;
    }
    return std::string(what) + (f.extensible ? " in an extensible header " : " ") + kPlayable;
}

// ADPCM as SDL's loader decodes it, from a file of just the "fmt " and
// "data" chunks.
struct SDLWave {
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 dlen = 0;

    SDLWave(const Chunks& c, const std::string& failed) {
        std::memset(&spec, 0, sizeof spec);
        std::string file = "RIFF";
        putLe32(file, 4 + 8 + c.formatLength + (c.formatLength & 1) + 8 + c.dataLength);
        file += "WAVEfmt ";
        putLe32(file, c.formatLength);
        file.append(reinterpret_cast<const char*>(c.format), c.formatLength);
        if (c.formatLength & 1) file += '\0';
        file += "data";
        putLe32(file, c.dataLength);
        file.append(reinterpret_cast<const char*>(c.data), c.dataLength);
        SDL_RWops* rw = SDL_RWFromConstMem(file.data(), int(file.size()));
        if (rw == nullptr || SDL_LoadWAV_RW(rw, 1, &spec, &data, &dlen) == nullptr)
            throw std::out_of_range(failed + SDL_GetError());
    }
    ~SDLWave() { SDL_FreeWAV(data); }
    SDLWave(const SDLWave&) = delete;
    SDLWave& operator=(const SDLWave&) = delete;
};

}  // namespace

std::shared_ptr<VxSoundBuffer> VxSoundBuffer::load(const char* path) {
    return VxCache_load<VxSoundBuffer>(path, [path] { return std::make_shared<VxSoundBuffer>(path); });
}

VxSoundBuffer::VxSoundBuffer(const char* path) {
    const VxMixer::Impl& impl = *mixer.getImpl();
    if (impl.silent) return;  // nothing will play it: not even read
    const VxFileData file(path);
    const std::string failed = std::string(path) + ": not a WAV file: ";
    if (file.length() >= 0x7FFFFFFF) throw std::out_of_range(failed + "larger than 2 GiB");
    Chunks chunks;
    std::string wrong = walkChunks(file.ptr(), file.length(), chunks);
    Format format;
    if (wrong.empty()) wrong = readFormat(chunks, format);
    if (!wrong.empty()) throw std::out_of_range(failed + wrong);

    // The samples in one of SDL's formats.
    Uint16 sampleFormat = 0;
    const Uint8* samples = chunks.data;
    size_t bytes = chunks.dataLength;
    std::unique_ptr<SDLWave> decoded;
    if (format.tag == kPCM && (format.bits == 8 || format.bits == 16)) {
        sampleFormat = format.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    } else if (!format.extensible && (format.tag == kMicrosoftADPCM || format.tag == kIMAADPCM) && format.bits == 4) {
        sampleFormat = AUDIO_S16LSB;
        if (bytes > 0) {
            decoded = std::make_unique<SDLWave>(chunks, failed);
            format.channels = decoded->spec.channels;
            format.rate = decoded->spec.freq;
            sampleFormat = decoded->spec.format;
            samples = decoded->data;
            bytes = decoded->dlen;
        }
    } else {
        throw std::out_of_range(std::string(path) + ": unsupported WAV format: " + unsupported(format));
    }

    try {
        VxAudioConverter converter(sampleFormat, format.channels, format.rate, impl.spec);
        const size_t bound = converter.outputBound(bytes / converter.inputFrameBytes());
        if (bound > size_t(0x7FFFFFFF)) throw std::out_of_range("longer than 2 GiB in the device's format");
        data.reserve(bound);
        // A file without samples is a silent sound.
        if (bytes >= converter.inputFrameBytes()) converter.convert(samples, bytes, true, data);
    } catch (const VxAudioConverter::Unsupported& e) {
        throw std::out_of_range(std::string(path) + ": unsupported WAV format: " + e.what());
    } catch (const std::exception& e) {
        throw std::out_of_range(std::string(path) + ": couldn't convert the WAV file: " + e.what());
    }
    data.shrink_to_fit();
}

VxSoundBuffer::~VxSoundBuffer() {
    if (mixer.getImpl()->silent) return;
    AudioLocker lock;
    for (auto& s : mixer.getImpl()->sources)
        if (s.has(this)) s.stop();
}
