// The animation recorder: samples on a fixed period from the drawn moment, rendered lazily.
#include "platform/host/animation.hpp"

namespace host {

// Until sampling starts, each write moves the first sample to its own time, so the animation
// begins at the last of them. Once sampling has started, a write ends it.
void AnimationRecorder::VideoWrite(uint32_t, uint64_t now) {
    if (stage_ == Stage::RECORDING) {
        LeavesMode(now);
    } else if (stage_ != Stage::DONE) {
        stage_ = Stage::DRAWN;
        next_sample_ns_ = now;
    }
}

void AnimationRecorder::DacLoadBegins(uint64_t now) { Sample(now); }

void AnimationRecorder::Waits(uint64_t now) { Sample(now); }

void AnimationRecorder::ModeChanging(bool graphics, uint64_t now) {
    if (graphics)
        EntersGraphics(now);
    else
        LeavesMode(now);
}

void AnimationRecorder::EntersGraphics(uint64_t now) {
    if (stage_ == Stage::RECORDING) return LeavesMode(now);
    if (stage_ != Stage::DONE) stage_ = Stage::NOTHING_DRAWN;
    graphics_set_ = true;
}

void AnimationRecorder::RunEnds(uint64_t now) {
    if (stage_ == Stage::DRAWN && !graphics_set_) stage_ = Stage::DONE;
    LeavesMode(now);
}

void AnimationRecorder::LeavesMode(uint64_t now) {
    if (!Sample(now)) return;
    // Sample has left next_sample_ns_ later than now, so a changed screen closes the open frame
    // there and opens one that Stop ends at once.
    if (Show(next_sample_ns_, render_(), now)) Stop(now);
}

bool AnimationRecorder::Sample(uint64_t now) {
    if (stage_ == Stage::DRAWN) stage_ = Stage::RECORDING;
    if (stage_ != Stage::RECORDING) return false;
    if (now < next_sample_ns_) return true;
    const uint64_t start = next_sample_ns_;
    // Steps to the first sample time after now, so one render stands for every period passed. With
    // frame_ns 10, start 100 and now 125 it adds 10 * (2 + 1), giving 130.
    next_sample_ns_ += request_.frame_ns * ((now - start) / request_.frame_ns + 1);
    return Show(start, render_(), now);
}

bool AnimationRecorder::Show(uint64_t start_ns, pcsim::Image screen, uint64_t now) {
    if (open_) {
        if (screen == open_->screen) return true;
        if (screen.width != open_->screen.width || screen.height != open_->screen.height) {
            Stop(now);  // the viewer has left its graphics mode by other means
            return false;
        }
        Emit(start_ns);
        if (stage_ == Stage::DONE) return false;
    }
    open_ = Frame{start_ns, 0, std::move(screen)};
    return true;
}

void AnimationRecorder::Emit(uint64_t end_ns) {
    // The closing frame can start after the end given: start 130 and end 125 give 0 instead of an
    // unsigned wrap.
    open_->duration_ns = end_ns > open_->start_ns ? end_ns - open_->start_ns : 0;
    request_.sink(*open_);
    open_.reset();
    // Stage DONE, set here, makes Show drop the screen it was about to open as the next frame.
    if (++frames_ == request_.max_frames) {
        cut_ = true;
        stage_ = Stage::DONE;
    }
}

void AnimationRecorder::Stop(uint64_t end_ns) {
    if (open_ && stage_ != Stage::DONE) Emit(end_ns);
    stage_ = Stage::DONE;
}

}  // namespace host
