#pragma once

#include <cstddef>

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// One open Ogg Vorbis file, decoded on demand into signed 16-bit
// little-endian PCM with the ReplayGain level and the music volume applied.
// A chained file (links one after another, each with its own format) is
// read link by link: every read gives bytes of one link, `link` tells which.
class VxOgg {
public:
    // The loudness filter applied to every decoded block.
    struct vgain_state {
        float scale_factor = 0.0f;  // every sample is multiplied by this
        float max_scale = 0.0f;     // the largest factor that cannot clip (1 / peak)
        float gain = 1.0f;          // the ReplayGain part of scale_factor

        // Reads the ReplayGain tags and applies `volume`.
        void initialize(vorbis_comment* comment, double volume);
        // Non-interleaved float samples in -1..1, filtered in place.
        void filter(float** pcm, long channels, long samples) const;
    };

    // The music-volume factor applied to streams opened from now on.
    static double scaleOfVolume;

    // Raises VxFileError for a file that cannot be read, std::out_of_range
    // for one that is not Ogg Vorbis.
    explicit VxOgg(const char* path);
    ~VxOgg();
    VxOgg(const VxOgg&) = delete;
    VxOgg& operator=(const VxOgg&) = delete;

    // The format of the link being read (the first before any read).
    int getChannels();
    int getRate();
    // The number of links, and the format of one of them.
    int getLinks();
    int getChannels(int link);
    int getRate(int link);
    // Decodes into buffer. Nothing is decoded when size is below 4096;
    // ended is set when the end of the stream came during this call.
    VxOgg& read(void* buffer, size_t size, size_t& written, bool& ended);
    // Moves to the sample at a time in seconds, counted across the links.
    VxOgg& seek(double seconds);
    // The "LOOP=" comment in seconds; 0 without one, or when the point is not
    // inside the stream.
    double getLoopPosition() const;
    // The music-volume factor for this stream from its next decoded block on.
    void setVolume(double volume);

    OggVorbis_File file;
    vgain_state state;
    vorbis_comment* comment = nullptr;
    double length = 0.0;  // the stream's total time in seconds
    int link = 0;         // the link that the last read decoded
};
