// Four floats worked side by side, which the compiler keeps in one vector register where the
// machine has them: the blur, the Oklab conversion and the refinement's sums go through these.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace convert {

using Lanes = float __attribute__((vector_size(16)));
using LaneBits = uint32_t __attribute__((vector_size(16)));
constexpr int LANES = 4;

// Four floats from p onwards, and back; p need not be aligned.
inline Lanes Load(const float* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store(float* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

// Lane by lane, a where the mask's lane is all ones, else b.
inline Lanes Select(LaneBits mask, Lanes a, Lanes b) {
    return std::bit_cast<Lanes>((mask & std::bit_cast<LaneBits>(a)) | (~mask & std::bit_cast<LaneBits>(b)));
}
inline LaneBits Select(LaneBits mask, LaneBits a, LaneBits b) { return (mask & a) | (~mask & b); }

// The sum of the lanes, in pairs.
inline float Total(Lanes v) { return (v[0] + v[1]) + (v[2] + v[3]); }

}  // namespace convert
