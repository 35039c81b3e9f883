#pragma once

#include <cstdint>

// Where the frame loop takes its milliseconds and sleeps; tests put in a
// clock of their own.
class VxTickSource {
public:
    virtual ~VxTickSource() = default;
    virtual uint32_t getTicks() = 0;
    virtual void delay(uint32_t ms) = 0;
};

// The SDL timer.
class VxSDLTickSource : public VxTickSource {
public:
    uint32_t getTicks() override;
    void delay(uint32_t ms) override;
    static VxSDLTickSource& instance();
};

// Frame pacing and the logic clock: a frame lasts at least 15 ms; logic
// advances 1.0 or 0.5 frames of 1/30 s per frame.
class VxFrameClock {
public:
    // Pads the frame to 15 ms since the previous time stamp, calls swap,
    // then steps the clock with the time after the swap.
    template <typename Swap>
    void pace(VxTickSource& ticks, Swap&& swap) {
        uint32_t d = ticks.getTicks() - previousTime;
        if (d <= 14) ticks.delay(15 - d);
        swap();
        step(ticks.getTicks());
    }
    // Advances the clock to time t (milliseconds).
    void step(uint32_t t);

    int32_t oddTime = 0;       // remainder in units of 1/3000 s
    double deltaTime = 1.0;    // last logic step, frames of 1/30 s
    uint32_t previousTime = 0; // milliseconds after the previous swap
};
