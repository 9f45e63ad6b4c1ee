// Animated GIFs of the simulated screen: each frame with its own colour table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/host/animation.hpp"

namespace picexe {

// A GIF's delays count hundredths of a second, and browsers show a delay under two as a tenth
// of a second: frames are sampled at 20 ms so that what a browser shows keeps the run's timing.
constexpr uint64_t ANIMATION_FRAME_NS = 20'000'000;
// Two fades of 256 steps and a wait give a few dozen frames; this bounds the file all the same.
constexpr size_t ANIMATION_MAX_FRAMES = 1000;

// Builds a GIF in memory, frame by frame; every frame of the simulated screens has at most 256
// colours, so none loses anything. Throws ToolError when giflib fails or a frame has more.
class GifAnimation {
public:
    GifAnimation();
    ~GifAnimation();
    GifAnimation(const GifAnimation&) = delete;
    GifAnimation& operator=(const GifAnimation&) = delete;

    void Add(const host::Frame& frame);
    size_t Frames() const { return frames_; }
    // The whole file; no frame may be added after.
    std::vector<uint8_t> Finish();

private:
    struct Encoder;
    std::unique_ptr<Encoder> encoder_;
    std::vector<uint8_t> bytes_;
    size_t frames_ = 0;
};

}  // namespace picexe
