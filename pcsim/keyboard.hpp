// The BIOS keyboard: keys arrive at scripted moments into a 15-key buffer.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace pcsim {

struct Key {
    uint8_t character = 0;  // 0 for keys without one (function and cursor keys)
    uint8_t scan = 0;
    uint64_t at_ns = 0;  // the moment it is pressed
    uint16_t Word() const { return static_cast<uint16_t>(scan << 8 | character); }
};

class Keyboard {
public:
    static constexpr size_t BUFFER_KEYS = 15;

    void Script(std::vector<Key> keys);
    // Moves the keys pressed by now into the buffer (a full buffer drops them, as the BIOS does).
    void Update(uint64_t now_ns) {
        if (now_ns >= next_arrival_ns_) Arrive(now_ns);
    }
    std::optional<Key> Peek() const;
    std::optional<Key> Take();
    // The moment the next scripted key is pressed, if any is left.
    std::optional<uint64_t> NextArrival() const {
        if (pending_.empty()) return std::nullopt;
        return next_arrival_ns_;
    }
    const std::deque<Key>& Buffer() const { return buffer_; }

private:
    void Arrive(uint64_t now_ns);

    std::deque<Key> pending_;  // ordered by at_ns
    uint64_t next_arrival_ns_ = UINT64_MAX;  // the first pending key's, while one is left
    std::deque<Key> buffer_;
};

}  // namespace pcsim
