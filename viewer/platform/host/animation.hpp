// The screen of a host run as an animation: from the moment the picture is drawn until the
// viewer leaves its graphics mode, in frames timed by the simulated clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "pcsim/image.hpp"
#include "pcsim/listener.hpp"

namespace host {

struct Frame {
    uint64_t start_ns;     // simulated time the frame begins at
    uint64_t duration_ns;  // how long it shows; the last frame's is to the end of the mode
    pcsim::Image screen;
};

struct AnimationRequest {
    uint64_t frame_ns;  // the sampling period: a frame lasts a whole number of periods
    size_t max_frames;  // the animation stops after this many
    std::function<void(const Frame&)> sink;  // each frame, in order, once its duration is known
};

// The screen is sampled every frame_ns from the drawn moment (the picture's last write to video
// memory before the viewer first waits or loads the DAC), equal samples in a row making one
// frame, and once more as the viewer leaves the mode (a mode set, a write to video memory, the
// run's end), so the last frame is the last screen. After drawing only the DAC changes the
// screen, so the samples due are rendered as a DAC load begins, from the screen the loads before
// it left. A Hercules card changes modes through its mode control port, which the machine tells
// as it tells a BIOS mode set; a sample of another size ends the animation there all the same.
class AnimationRecorder : public pcsim::Listener {
public:
    AnimationRecorder(AnimationRequest request, std::function<pcsim::Image()> render)
        : request_(std::move(request)), render_(std::move(render)) {}

    void VideoWrite(uint32_t address, uint64_t now) override;
    void DacLoadBegins(uint64_t now) override;
    void Waits(uint64_t now) override;  // a key read, or the timer-tick handler placed
    // A graphics mode set: what video memory held before (such as detection's memory tests in
    // text mode) was no picture. A text mode set leaves the mode.
    void ModeChanging(bool graphics, uint64_t now) override;
    // The run's end: it leaves the mode, unless nothing was drawn since a graphics mode was set
    // or the viewer waited (the writes of a run refused before any mode set are no picture).
    void RunEnds(uint64_t now);
    size_t Frames() const { return frames_; }
    bool Cut() const { return cut_; }  // stopped at max_frames

private:
    enum class Stage : uint8_t { NOTHING_DRAWN, DRAWN, RECORDING, DONE };
    void EntersGraphics(uint64_t now);
    void LeavesMode(uint64_t now);
    // Takes the samples due by now; false once the animation has stopped.
    bool Sample(uint64_t now);
    // The screen now, as the next frame from start_ns, or as more of the open one when equal;
    // a screen of another size ends the animation now.
    bool Show(uint64_t start_ns, pcsim::Image screen, uint64_t now);
    void Emit(uint64_t end_ns);
    void Stop(uint64_t end_ns);

    AnimationRequest request_;
    std::function<pcsim::Image()> render_;
    Stage stage_ = Stage::NOTHING_DRAWN;
    uint64_t next_sample_ns_ = 0;
    std::optional<Frame> open_;
    size_t frames_ = 0;
    bool cut_ = false;
    bool graphics_set_ = false;
};

}  // namespace host
