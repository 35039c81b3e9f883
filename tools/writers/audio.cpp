/*
 * Builds WAV images from RIFF chunks and encodes Ogg Vorbis with libvorbis and libogg, writing
 * either one through writeFile. wavBytes is riffWave of a format chunk and a data chunk. riffWave
 * gives each chunk its id and a 32-bit length, which may differ from its byte count.
 * writeOggVorbis sets up VBR encoding and writes the three header packets, then feeds audio in
 * blocks of 1024 frames. It writes the file only after the whole stream is built in memory.
 */
#include "writers/audio.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <vorbis/vorbisenc.h>

#include "writers/bytes.hpp"
#include "writers/file.hpp"

namespace writers {

std::string wavFormatChunk(const WavFormat& f) {
    std::string s;
    put16(s, f.formatTag);
    put16(s, f.channels);
    put32(s, f.rate);
    // Bytes per sample, rounded up, times channels: 16-bit mono gives 2, so 22050 Hz gives a byte
    // rate of 44100.
    const uint32_t block = uint32_t(f.channels) * ((f.bits + 7u) / 8u);
    put32(s, f.rate * block);
    put16(s, uint16_t(block));
    put16(s, f.bits);
    return s;
}

std::string riffWave(const std::vector<RiffChunk>& chunks) {
    std::string body = "WAVE";
    for (const RiffChunk& c : chunks) {
        body += c.id;
        put32(body, uint32_t(c.length >= 0 ? uint64_t(c.length) : c.bytes.size()));
        body += c.bytes;
    }
    std::string s = "RIFF";
    // The RIFF length counts everything after its own field: "WAVE" and all the chunks.
    put32(s, uint32_t(body.size()));
    return s + body;
}

std::string wavBytes(const WavFormat& f, const std::string& data) {
    return riffWave({{"fmt ", wavFormatChunk(f)}, {"data", data}});
}

void writeWav(const std::string& path, const WavFormat& format, const std::string& data) {
    writeFile(path, wavBytes(format, data));
}

std::string pcm16Bytes(const std::vector<int16_t>& samples) {
    std::string s;
    s.reserve(samples.size() * 2);
    for (int16_t v : samples) put16(s, uint16_t(v));
    return s;
}

std::vector<int16_t> sineWave(double frequency, double seconds, int rate, int channels, double amplitude) {
    // The frame count is truncated, and each frame's value is computed once and repeated for every
    // channel.
    const size_t frames = size_t(seconds * rate);
    std::vector<int16_t> out;
    out.reserve(frames * size_t(channels));
    for (size_t i = 0; i < frames; ++i) {
        const double v = amplitude * std::sin(2.0 * M_PI * frequency * double(i) / rate);
        for (int c = 0; c < channels; ++c) out.push_back(int16_t(std::lround(v * 32767.0)));
    }
    return out;
}

void writeOggVorbis(const std::string& path, const std::vector<int16_t>& samples, int channels, int rate,
                    const std::vector<std::string>& comments, float quality) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Only encoder set-up is checked; on failure the info is cleared before throwing.
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        vorbis_info_clear(&vi);
        throw std::runtime_error("writeOggVorbis: encoder set-up failed");
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    for (const auto& c : comments) vorbis_comment_add(&vc, c.c_str());

    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // A fixed stream serial number.
    ogg_stream_init(&os, 12345);

    std::string out;
    ogg_page og;
    ogg_packet op;
    // flush forces out every pending page, even a partly filled one; pageout emits only full
    // pages.
    auto pageOut = [&](bool flush) {
        while (flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<const char*>(og.header), size_t(og.header_len));
            out.append(reinterpret_cast<const char*>(og.body), size_t(og.body_len));
        }
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    // Flushing here ends the header pages, so the audio starts on a fresh page.
    pageOut(true);

    // A trailing partial frame, when samples.size() is not a multiple of channels, is dropped.
    const size_t frames = samples.size() / size_t(channels);
    const size_t step = 1024;
    for (size_t done = 0;;) {
        // For example, 2500 frames are fed as 1024, 1024 and 452, then one pass with 0 so the
        // encoder drains its last blocks before the break.
        const size_t n = std::min(step, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, int(n));
            for (size_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = float(samples[(done + i) * size_t(channels) + size_t(c)]) / 32768.0f;
        }
        vorbis_analysis_wrote(&vd, int(n));  // 0 marks the end
        done += n;
        // Each ready block is analysed and passed through bitrate management, and its packets go
        // into the stream, emitting pages as they fill.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                pageOut(false);
            }
        }
        if (n == 0) break;
    }
    // Writes out the last, partly filled page.
    pageOut(true);

    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    writeFile(path, out);
}

}  // namespace writers
