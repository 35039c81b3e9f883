// Sounds for tests: noise, WAV chunks of the rarer formats, chained Ogg files.
#include "support/audio_writers.hpp"

#include <ogg/ogg.h>

#include <cmath>
#include <stdexcept>

#include "support/tempdir.hpp"
#include "writers/bytes.hpp"

namespace testsupport {

std::vector<int16_t> noiseWave(double seconds, int rate, int channels, double amplitude, uint32_t seed) {
    const size_t count = size_t(seconds * rate) * size_t(channels);
    std::vector<int16_t> out(count);
    uint32_t x = seed;
    for (auto& v : out) {
        x = x * 1664525u + 1013904223u;
        v = int16_t(std::lround(amplitude * (double(x >> 16) / 32768.0 - 1.0) * 32767.0));
    }
    return out;
}

std::string wavExtensibleFormatChunk(uint16_t subFormat, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string s = wavFormatChunk({0xFFFE, channels, rate, bits});
    put16(s, 22);    // the bytes that follow
    put16(s, bits);  // valid bits per sample
    put32(s, channels == 2 ? 3 : 0);  // the speakers: front left and right, or none said
    put16(s, subFormat);
    s += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return s;
}

std::string imaAdpcmFormatChunk(uint32_t rate) {
    std::string s;
    put16(s, 0x11);
    put16(s, 1);
    put32(s, rate);
    put32(s, rate * 36 / 65);  // bytes per second
    put16(s, 36);              // block size
    put16(s, 4);               // bits per sample
    put16(s, 2);               // the bytes that follow
    put16(s, 65);              // samples per block
    return s;
}

std::string imaAdpcmBlocks(int16_t value, int blocks) {
    std::string s;
    for (int b = 0; b < blocks; ++b) {
        // The block's first sample, then step index 0 (the smallest step,
        // 7), where a nibble of 0 changes the sample by 7 >> 3 = 0.
        put16(s, uint16_t(value));
        s += std::string(2, '\0');
        s += std::string(32, '\0');
    }
    return s;
}

void writeChainedOgg(const std::string& path, const std::vector<OggLink>& links, float quality) {
    std::string out;
    for (size_t i = 0; i < links.size(); ++i) {
        const OggLink& l = links[i];
        writeOggVorbis(path, l.samples, l.channels, l.rate, l.comments, quality);
        std::string link = readFile(path);
        // Every page: "OggS", ..., the serial number at byte 14, the
        // checksum at 22, the segment count at 26, then the segment table.
        for (size_t at = 0; at < link.size();) {
            if (link.size() - at < 27 || link.compare(at, 4, "OggS") != 0)
                throw std::runtime_error("writeChainedOgg: the encoder wrote no Ogg page");
            auto* header = reinterpret_cast<unsigned char*>(&link[at]);
            const size_t headerLength = 27 + size_t(header[26]);
            size_t bodyLength = 0;
            for (size_t s = 0; s < header[26]; ++s) bodyLength += header[27 + s];
            const uint32_t serial = 0x5EA1u + uint32_t(i);
            for (int b = 0; b < 4; ++b) header[14 + b] = (unsigned char)(serial >> (8 * b));
            ogg_page page;
            page.header = header;
            page.header_len = long(headerLength);
            page.body = header + headerLength;
            page.body_len = long(bodyLength);
            ogg_page_checksum_set(&page);
            at += headerLength + bodyLength;
        }
        out += link;
    }
    writeFile(path, out);
}

}  // namespace testsupport
