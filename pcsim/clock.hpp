// Simulated time: nanoseconds since the machine started, and the BIOS timer tick derived from it.
#pragma once

#include <cstdint>

namespace pcsim {

// The 8253 timer runs at 1,193,182 Hz and the BIOS counts one tick per 65,536 of its cycles.
constexpr uint64_t NS_PER_TICK = 54'925'494;  // 65536 / 1193182 s, rounded
constexpr uint32_t TICKS_PER_DAY = 0x1800B0;

class Clock {
public:
    uint64_t Now() const { return now_ns_; }
    void Advance(uint64_t ns) { now_ns_ += ns; }
    void AdvanceTo(uint64_t ns) {
        if (ns > now_ns_) now_ns_ = ns;
    }
    // Whole timer ticks since the machine started. Tick k is counted a little after
    // k * NS_PER_TICK: the timer interrupt's latency, which varies from tick to tick on a real
    // machine, and whose variation keeps polling loops from locking onto the tick's phase.
    uint64_t TicksElapsed() const { return TicksAt(now_ns_); }
    static uint64_t TicksAt(uint64_t ns) {
        uint64_t ticks = ns / NS_PER_TICK;
        if (ticks > 0 && ns < CountedAt(ticks)) --ticks;
        return ticks;
    }
    // The moment tick k (from 1) is counted and its interrupt raised.
    static uint64_t CountedAt(uint64_t tick) { return tick * NS_PER_TICK + Latency(tick); }
    static uint64_t Latency(uint64_t tick) {
        uint64_t h = tick + 0x9E3779B97F4A7C15ull;  // splitmix64
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        h ^= h >> 31;
        return h % 40'000;  // up to 40 microseconds
    }

private:
    uint64_t now_ns_ = 0;
};

// What simulated operations cost. Fixed figures keep every run deterministic.
namespace cost {
constexpr uint64_t PORT_ACCESS_NS = 1'000;  // one ISA bus I/O cycle, about a microsecond
constexpr uint64_t IO_DELAY_NS = 500;
constexpr uint64_t SPIN_NS = 5'000;
constexpr uint64_t BIOS_CALL_NS = 20'000;
constexpr uint64_t MEMORY_BYTE_NS = 100;
}  // namespace cost

}  // namespace pcsim
