// The host run: loading, the current run of each thread, the captures, and the viewer's state.
#include "platform/host/run.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "contract/load_image.hpp"
#include "platform/host/run_parts.hpp"

namespace host {

namespace {

// One run at a time per thread; constant-initialised, so reaching it costs no guard.
thread_local ViewerRun::Parts* current = nullptr;

constexpr uint32_t SEGMENT_SIZE = 0x10000;

// Pads to four digits but does not cut longer values; eight digits with the prefix and NUL need 11
// of the 16 bytes.
std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

// The one place where a missing current run is caught; platform functions and Viewer() all reach
// the run through it.
ViewerRun::Parts& CurrentRunParts() {
    if (!current) throw std::logic_error("a platform function was called with no current run");
    return *current;
}

// Clearing spinning marks that the program did something other than spin, so the next SpinPass
// takes a single pass and skips nothing.
pcsim::Machine& MachineAtCall() {
    ViewerRun::Parts& run = CurrentRunParts();
    run.spinning = false;
    run.AtCall();
    return run.machine;
}

void SpinPass() { CurrentRunParts().SpinPass(); }

// Between two writes the machine stops the burst where a platform call's AtCall would act.
void OutBurst(std::span<const pcsim::PortWrite> writes) {
    ViewerRun::Parts& run = CurrentRunParts();
    // The machine may stop early at the next due capture and returns how many writes it made.
    // AtCall then gets its turn before the rest is sent, and NextDueNs is read afresh for each
    // part.
    for (size_t made = 0; made < writes.size();) {
        run.spinning = false;
        run.AtCall();
        made += run.machine.OutBurst(writes.subspan(made), run.captures.NextDueNs());
    }
}

// Each entry becomes four writes: its index, then red, green and blue cut from 8 to 6 bits, so 255
// becomes 63. Writes are built in a fixed array, so 300 entries go out as 256 and then 44. The
// index is cut to a byte, so entry 256 is sent to index 0.
void OutDacEntries(const uint8_t* palette, uint16_t count, uint16_t index_port) {
    constexpr size_t ENTRIES_A_BURST = 256;
    std::array<pcsim::PortWrite, 4 * ENTRIES_A_BURST> writes;
    const auto data_port = static_cast<uint16_t>(index_port + 1);
    for (size_t first = 0; first < count;) {
        const size_t entries = std::min(ENTRIES_A_BURST, count - first);
        for (size_t n = 0; n < entries; ++n) {
            const size_t i = first + n;
            writes[4 * n] = {index_port, static_cast<uint8_t>(i)};
            for (size_t c = 0; c < 3; ++c)
                writes[4 * n + 1 + c] = {data_port, static_cast<uint8_t>(palette[3 * i + c] >> 2)};
        }
        OutBurst(std::span(writes).first(4 * entries));
        first += entries;
    }
}

// A pass that follows another with no platform call between comes from a loop that has looked
// at nothing but the viewer's own variables since, which only a timer tick's handler changes:
// every pass up to the one at which a tick or a capture is due would find what this one finds.
// Those passes are skipped with the time they take, none of them past the time limit; the
// machine's clock, ticks, keys and captures come out as after the passes one by one.
void ViewerRun::Parts::SpinPass() {
    constexpr uint64_t PASS_NS = pcsim::cost::SPIN_NS;
    const uint64_t now = machine.GetClock().Now();
    const uint64_t due = std::min(machine.NextTickNs(), captures.NextDueNs());
    const uint64_t limit = machine.Config().time_limit_ns;
    if (spinning && due > now && limit > now) {
        // The way to the due moment is rounded up and the way to the limit down. With passes of 10
        // ns, a tick 25 ns away allows 3 passes, but a limit 28 ns away allows only 2, so 2 are
        // skipped.
        const uint64_t passes = std::min((due - now + PASS_NS - 1) / PASS_NS, (limit - now) / PASS_NS);
        if (passes > 0) machine.Pass(passes * PASS_NS);
    }
    // Follows the skipped time, so AtCall sees the clock as it stands at the start of the pass now
    // being made.
    AtCall();
    machine.Pass(PASS_NS);
    // Any MachineAtCall or OutBurst before the next pass clears this again.
    spinning = true;
}

void ScreenCaptures::Request(CaptureRequest request) {
    pending_.push_back(request);
    if (request.moment == CaptureMoment::SIMULATED_TIME && request.time_ns < next_due_ns_)
        next_due_ns_ = request.time_ns;
}

// Rebuilds next_due_ns_ from the requests that stay pending, UINT64_MAX meaning none. With times
// 5, 9 and 20 at now 10, the first two are taken and 20 becomes the next due.
void ScreenCaptures::TakeDue(uint64_t now) {
    next_due_ns_ = UINT64_MAX;
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].moment != CaptureMoment::SIMULATED_TIME) {
            ++i;
        } else if (now >= pending_[i].time_ns) {
            // Take erases entry i and the next one moves into its place, so i must not advance.
            Take(i, now);
        } else {
            next_due_ns_ = std::min(next_due_ns_, pending_[i].time_ns);
            ++i;
        }
    }
}

// Loads are counted even when no record is kept, because DAC_LOAD requests are matched by this
// count.
void ScreenCaptures::DacLoadBegins(uint64_t now) {
    ++dac_load_count_;
    if (keep_dac_loads_) dac_loads_.push_back({now, 0, {}, {}});
}

void ScreenCaptures::DacIndexWritten(uint8_t index) {
    if (keep_dac_loads_) dac_loads_.back().indexes_written.set(index);
}

void ScreenCaptures::DacLoadEnds(
    uint64_t ended_ns, const std::array<pcsim::vga::DacColour, pcsim::vga::Dac::ENTRIES>& dac) {
    if (keep_dac_loads_) {
        DacLoad& load = dac_loads_.back();
        load.ended_ns = ended_ns;
        load.dac = dac;
    }
    // The count was raised as the load began, so the third load has count 3 and number 2, matching
    // requests that count from 0.
    const size_t number = dac_load_count_ - 1;
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].moment == CaptureMoment::DAC_LOAD && pending_[i].load == number)
            Take(i, ended_ns);
        else
            ++i;
    }
}

// Takes every FIRST_WAIT request at once. They leave the pending list, so later waits find none
// unless a new one has been made.
void ScreenCaptures::Waits(uint64_t now) {
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].moment == CaptureMoment::FIRST_WAIT)
            Take(i, now);
        else
            ++i;
    }
}

// The request is copied into the capture before it is erased, and erasing keeps the remaining
// requests in order.
void ScreenCaptures::Take(size_t pending_index, uint64_t now) {
    taken_.push_back({pending_[pending_index], now, machine_.GetAdapter().Render()});
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(pending_index));
}

ViewerRun::ViewerRun(pcsim::MachineConfig config, std::span<const uint8_t> file,
                     const std::string& tail)
    : parts_(std::make_unique<Parts>(std::move(config))) {
    parts_->program = pcsim::LoadProgram(parts_->machine, file, tail);
    const uint16_t stack_segment = parts_->program.stack_segment;
    const uint32_t viewer_end = picture::ViewerEndOfStackSegment(stack_segment);
    // Checked in 32 bits before the end is narrowed to 16 below; otherwise an end past the segment
    // would wrap to a small offset and pass for a valid one.
    if (viewer_end + picture::STACK_GAP >= SEGMENT_SIZE)
        throw RunError("the MZ stack segment " + Hex(stack_segment) +
                       " puts the viewer's end at image offset " + Hex(viewer_end) +
                       ", leaving its stack and rows no room in its 64 KB segment");
    parts_->viewer_end = static_cast<uint16_t>(viewer_end);
}

// Defaulted here and not in the header because the unique_ptr needs the complete Parts to destroy
// it.
ViewerRun::ViewerRun(ViewerRun&&) noexcept = default;
ViewerRun& ViewerRun::operator=(ViewerRun&&) noexcept = default;
ViewerRun::~ViewerRun() = default;

void ViewerRun::CaptureScreen(CaptureRequest request) { parts_->captures.Request(request); }

void ViewerRun::RecordAnimation(AnimationRequest request) {
    pcsim::Machine& machine = parts_->machine;
    // The lambda keeps a reference to the machine inside the heap-allocated Parts, so moving the
    // ViewerRun does not invalidate it.
    parts_->animation.emplace(std::move(request),
                              [&machine] { return machine.GetAdapter().Render(); });
    machine.Subscribe(*parts_->animation);
}

// The flag is set before entry runs, so a second call throws even if the first ended badly. An
// exit through DOS fills exit_status; a Stuck exception or a plain return fills stuck instead.
// Exceptions of other types pass through, and the scope still restores the previous run.
const RunResult& ViewerRun::Run(void (*entry)()) {
    Parts& s = *parts_;
    if (s.ran) throw std::logic_error("a run runs once");
    s.ran = true;
    s.state = ViewerState{};
    {
        CurrentRunScope here(*this);
        try {
            entry();
            s.result.stuck = "the program returned without terminating through DOS";
        } catch (const pcsim::Terminated& t) {
            s.result.exit_status = t.status;
        } catch (const pcsim::Stuck& stuck) {
            s.result.stuck = stuck.what();
        }
        // Done while the run is still current, and before the recorder closes its last frame at
        // the clock's final time.
        s.machine.ProgramEnded();
        if (s.animation) s.animation->RunEnds(s.machine.GetClock().Now());
    }
    s.result.output = s.machine.Output();
    return s.result;
}

pcsim::Machine& ViewerRun::Machine() { return parts_->machine; }
const pcsim::Machine& ViewerRun::Machine() const { return parts_->machine; }
ViewerState& ViewerRun::State() { return parts_->state; }
const ViewerState& ViewerRun::State() const { return parts_->state; }
const pcsim::LoadedProgram& ViewerRun::Program() const { return parts_->program; }
uint16_t ViewerRun::ViewerEnd() const { return parts_->viewer_end; }
const RunResult& ViewerRun::Result() const { return parts_->result; }
const std::vector<Capture>& ViewerRun::Captures() const { return parts_->captures.Taken(); }

// The pointer reaches into the list of captures, so a capture taken later may move what it points
// to.
const pcsim::Image* ViewerRun::Screen(CaptureMoment moment) const {
    for (const Capture& c : parts_->captures.Taken())
        if (c.request.moment == moment) return &c.screen;
    return nullptr;
}

const std::vector<DacLoad>& ViewerRun::DacLoads() const { return parts_->captures.DacLoads(); }

const AnimationRecorder* ViewerRun::Animation() const {
    return parts_->animation ? &*parts_->animation : nullptr;
}

// Remembers the run it replaces, so scopes can nest: the inner one's end makes the outer run
// current again. They must end in reverse order, on the thread that made them.
CurrentRunScope::CurrentRunScope(ViewerRun& run) : previous_(current) {
    current = run.parts_.get();
}
CurrentRunScope::~CurrentRunScope() { current = previous_; }

}  // namespace host

ViewerState& Viewer() { return host::CurrentRunParts().state; }
