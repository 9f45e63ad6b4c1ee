// The BIOS keyboard buffer.
#include "pcsim/keyboard.hpp"

#include <algorithm>

namespace pcsim {

void Keyboard::Script(std::vector<Key> keys) {
    // Stable, so keys scripted for the same moment keep their given order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return a.at_ns < b.at_ns; });
    pending_.assign(keys.begin(), keys.end());
    // With nothing pending, the maximum keeps Update's inline test from calling Arrive.
    next_arrival_ns_ = pending_.empty() ? UINT64_MAX : pending_.front().at_ns;
}

void Keyboard::Arrive(uint64_t now_ns) {
    while (!pending_.empty() && pending_.front().at_ns <= now_ns) {
        if (buffer_.size() < BUFFER_KEYS) buffer_.push_back(pending_.front());
        // Popped even when the buffer had no room, or the loop would never end.
        pending_.pop_front();
    }
    next_arrival_ns_ = pending_.empty() ? UINT64_MAX : pending_.front().at_ns;
}

// Sees only the buffer, so Update must run first to bring in keys already due.
std::optional<Key> Keyboard::Peek() const {
    if (buffer_.empty()) return std::nullopt;
    return buffer_.front();
}

std::optional<Key> Keyboard::Take() {
    if (buffer_.empty()) return std::nullopt;
    Key k = buffer_.front();
    buffer_.pop_front();
    return k;
}

}  // namespace pcsim
