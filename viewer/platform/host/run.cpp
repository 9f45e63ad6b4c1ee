// The host run: loading, the current run of each thread, the captures, and the viewer's state.
#include "platform/host/run.hpp"

#include <algorithm>
#include <cstdio>

#include "contract/load_image.hpp"
#include "pcsim/adapters/vga/ports.hpp"
#include "pcsim/adapters/vga/vga_adapter.hpp"
#include "platform/host/session.hpp"

namespace host {

namespace {

// One run at a time per thread; constant-initialised, so reaching it costs no guard.
thread_local Session* current = nullptr;

constexpr uint32_t SEGMENT_SIZE = 0x10000;

std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

}  // namespace

Session& CurrentSession() {
    if (!current) throw std::logic_error("a platform function was called with no current run");
    return *current;
}

void Session::Request(CaptureRequest request) {
    pending.push_back(request);
    if (request.moment == CaptureMoment::SIMULATED_TIME && request.time_ns < next_due_ns)
        next_due_ns = request.time_ns;
}

void Session::TakeDue() {
    next_due_ns = UINT64_MAX;
    for (size_t i = 0; i < pending.size();) {
        if (pending[i].moment != CaptureMoment::SIMULATED_TIME) {
            ++i;
        } else if (machine.GetClock().Now() >= pending[i].time_ns) {
            Take(i);
        } else {
            next_due_ns = std::min(next_due_ns, pending[i].time_ns);
            ++i;
        }
    }
}

void Session::BeforeOut(uint16_t port, uint8_t value) {
    namespace vp = pcsim::vga;
    if (port == vp::DAC_WRITE_INDEX && dac_load_open)
        dac_loads.back().indexes_written.set(value);
    else if (port != vp::DAC_DATA && dac_load_open)
        EndDacLoad();
    // A Hercules card changes modes through its ports, not the BIOS: to the animation, a mode
    // control value with the graphics bit enters graphics, as a BIOS mode set would, and one
    // without it, or a configuration switch that forbids graphics, leaves it.
    constexpr uint8_t HERCULES_GRAPHICS = 0x02;        // mode control: graphics
    constexpr uint8_t HERCULES_ALLOW_GRAPHICS = 0x01;  // configuration switch
    if (animation && machine.Config().display == pcsim::DisplayKind::HERCULES) {
        const uint64_t now = machine.GetClock().Now();
        if (port == vp::MODE_CONTROL_MONO && (value & HERCULES_GRAPHICS))
            animation->EntersGraphics(now);
        else if (port == vp::MODE_CONTROL_MONO ||
                 (port == vp::HERCULES_CONFIG && !(value & HERCULES_ALLOW_GRAPHICS)))
            animation->LeavesMode(now);
    }
    if (port == vp::PEL_MASK) {
        // Only a VGA's DAC is loaded this way; elsewhere the port is not decoded.
        const auto* vga = dynamic_cast<const pcsim::vga::VgaAdapter*>(&machine.GetAdapter());
        if (vga && vga->IsVga()) {
            if (animation) animation->DacLoadBegins(machine.GetClock().Now());
            dac_loads.push_back({machine.GetClock().Now(), 0, {}, {}});
            dac_load_open = true;
        }
    }
    AtTheClock();
}

void Session::EndDacLoad() {
    dac_load_open = false;
    DacLoad& load = dac_loads.back();
    load.ended_ns = machine.GetClock().Now();
    const auto& vga = dynamic_cast<const pcsim::vga::VgaAdapter&>(machine.GetAdapter());
    for (uint16_t i = 0; i < pcsim::vga::Dac::ENTRIES; ++i)
        load.dac[i] = vga.DacRegisters().Entry(static_cast<uint8_t>(i));
    const size_t number = dac_loads.size() - 1;
    for (size_t i = 0; i < pending.size();) {
        if (pending[i].moment == CaptureMoment::DAC_LOAD && pending[i].load == number)
            Take(i);
        else
            ++i;
    }
}

void Session::BeforeMemoryWrite(uint32_t address) {
    if (animation && address >= pcsim::VIDEO_WINDOWS_START && address < pcsim::VIDEO_WINDOWS_END)
        animation->VideoWrite(machine.GetClock().Now());
}

void Session::BeforeModeSet(bool graphics) {
    if (!animation) return;
    if (graphics)
        animation->EntersGraphics(machine.GetClock().Now());
    else
        animation->LeavesMode(machine.GetClock().Now());
}

void Session::AfterRun() {
    if (dac_load_open) EndDacLoad();
    if (animation) animation->RunEnds(machine.GetClock().Now());
}

void Session::BeforeWait() {
    if (animation) animation->Waits(machine.GetClock().Now());
    for (size_t i = 0; i < pending.size();) {
        if (pending[i].moment == CaptureMoment::FIRST_WAIT)
            Take(i);
        else
            ++i;
    }
}

void Session::Take(size_t pending_index) {
    captures.push_back(
        {pending[pending_index], machine.GetClock().Now(), machine.GetAdapter().Render()});
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(pending_index));
}

ViewerRun::ViewerRun(pcsim::MachineConfig config, std::span<const uint8_t> file,
                     const std::string& tail)
    : session_(std::make_unique<Session>(std::move(config))) {
    session_->program = pcsim::LoadProgram(session_->machine, file, tail);
    const uint16_t stack_segment = session_->program.stack_segment;
    const uint32_t viewer_end = picture::ViewerEndOfStackSegment(stack_segment);
    if (viewer_end + picture::STACK_GAP >= SEGMENT_SIZE)
        throw RunError("the MZ stack segment " + Hex(stack_segment) +
                       " puts the viewer's end at image offset " + Hex(viewer_end) +
                       ", leaving its stack and rows no room in its 64 KB segment");
    session_->viewer_end = static_cast<uint16_t>(viewer_end);
}

ViewerRun::ViewerRun(ViewerRun&&) noexcept = default;
ViewerRun& ViewerRun::operator=(ViewerRun&&) noexcept = default;
ViewerRun::~ViewerRun() = default;

void ViewerRun::CaptureScreen(CaptureRequest request) { session_->Request(request); }

void ViewerRun::RecordAnimation(AnimationRequest request) {
    pcsim::Machine& machine = session_->machine;
    session_->animation.emplace(std::move(request),
                                [&machine] { return machine.GetAdapter().Render(); });
}

const RunResult& ViewerRun::Run(void (*entry)()) {
    Session& s = *session_;
    if (s.ran) throw std::logic_error("a run runs once");
    s.ran = true;
    s.state = ViewerState{};
    {
        CurrentRun here(*this);
        try {
            entry();
            s.result.stuck = "the program returned without terminating through DOS";
        } catch (const pcsim::Terminated& t) {
            s.result.exit_status = t.status;
        } catch (const pcsim::Stuck& stuck) {
            s.result.stuck = stuck.what();
        }
        s.AfterRun();
    }
    s.result.output = s.machine.Output();
    return s.result;
}

pcsim::Machine& ViewerRun::Machine() { return session_->machine; }
const pcsim::Machine& ViewerRun::Machine() const { return session_->machine; }
ViewerState& ViewerRun::State() { return session_->state; }
const ViewerState& ViewerRun::State() const { return session_->state; }
const pcsim::LoadedProgram& ViewerRun::Program() const { return session_->program; }
uint16_t ViewerRun::ViewerEnd() const { return session_->viewer_end; }
const RunResult& ViewerRun::Result() const { return session_->result; }
const std::vector<Capture>& ViewerRun::Captures() const { return session_->captures; }

const pcsim::Image* ViewerRun::Screen(CaptureMoment moment) const {
    for (const Capture& c : session_->captures)
        if (c.request.moment == moment) return &c.screen;
    return nullptr;
}

const std::vector<DacLoad>& ViewerRun::DacLoads() const { return session_->dac_loads; }

const AnimationRecorder* ViewerRun::Animation() const {
    return session_->animation ? &*session_->animation : nullptr;
}

CurrentRun::CurrentRun(ViewerRun& run) : previous_(current) { current = run.session_.get(); }
CurrentRun::~CurrentRun() { current = previous_; }

}  // namespace host

ViewerState& Viewer() { return host::CurrentSession().state; }
