#pragma once

#include <cstddef>

#ifndef OV_EXCLUDE_STATIC_CALLBACKS
#define OV_EXCLUDE_STATIC_CALLBACKS
#endif
#include <vorbis/vorbisfile.h>

// One open Ogg Vorbis file, decoded on demand into signed 16-bit
// little-endian PCM with the ReplayGain level and the music volume applied.
class VxOgg {
public:
    // The loudness filter applied to every decoded block.
    struct vgain_state {
        float scale_factor = 0.0f;  // every sample is multiplied by this
        float max_scale = 0.0f;     // the largest factor that cannot clip (1 / peak)

        void initialize(vorbis_comment* comment);
        // Non-interleaved float samples in -1..1, filtered in place.
        void filter(float** pcm, long channels, long samples) const;
    };

    // The music-volume factor applied to streams opened from now on.
    static double scaleOfVolume;

    explicit VxOgg(const char* path);
    ~VxOgg();
    VxOgg(const VxOgg&) = delete;
    VxOgg& operator=(const VxOgg&) = delete;

    int getChannels();
    int getRate();
    // Decodes into buffer. Nothing is decoded when size is below 4096;
    // ended is set when the end of the stream came during this call.
    VxOgg& read(void* buffer, size_t size, size_t& written, bool& ended);
    // Page-granular seek to a time in seconds.
    VxOgg& seek(double seconds);
    // The "LOOP=" comment in seconds; 0 without one, or when the point is not
    // inside the stream.
    double getLoopPosition() const;

    OggVorbis_File file;
    vgain_state state;
    vorbis_comment* comment = nullptr;
    double length = 0.0;  // the stream's total time in seconds
};
