// The timed wait: the viewer's own handler on the user timer tick counts the seconds down.
#include "control/timed_wait.hpp"

#include "platform/pc.hpp"
#include "state.hpp"

namespace {

constexpr uint8_t USER_TIMER_VECTOR = 0x1C;
// A second counts as 18 ticks, while the timer ticks about 18.2 times a second: a wait ends
// about one percent early.
constexpr uint16_t TICKS_PER_SECOND = 18;

// With interrupts off, so that no tick finds the vector half written.
void SetTickVector(pc::FarPtr handler) {
    pc::DisableInterrupts();
    pc::DosSetVector(USER_TIMER_VECTOR, handler);
    pc::EnableInterrupts();
}

}  // namespace

void TimedWait() {
    ViewerState& v = Viewer();
    pc::DisableInterrupts();
    v.saved_tick_vector = pc::DosGetVector(USER_TIMER_VECTOR);
    pc::EnableInterrupts();
    SetTickVector(pc::TimerTickHandler(TimerTick));
    // Ticks before this store find the countdown at 0 and do nothing.
    v.tick_countdown = static_cast<uint16_t>(v.options.wait_seconds * TICKS_PER_SECOND);
    // The handler changes the countdown behind the compiler's back: read it from memory.
    while (static_cast<const volatile uint16_t&>(v.tick_countdown) != 0) pc::Spin();
    SetTickVector(v.saved_tick_vector);
}

// Runs at interrupt time on the interrupted code's stack: only the viewer's variables and
// register-only platform calls (platform/dos/timer_tick.S says why).
void TimerTick() {
    pc::EnableInterrupts();  // the keyboard's interrupt, among others, is served meanwhile
    ViewerState& v = Viewer();
    if (v.tick_countdown == 0) return;
    if (v.options.key_ends_wait) {
        const int32_t key = pc::BiosPeekKey();  // the key stays for the next program
        if (key != pc::NO_KEY) {
            v.tick_countdown = 1;
            v.exit_code = static_cast<uint8_t>(key);
        }
    }
    --v.tick_countdown;
}
