// Pictures that once made the viewer misdraw, shared by the simulated-PC and DOSBox tests.
#pragma once

#include <cstdint>
#include <vector>

#include "format/executable.hpp"
#include "sim_support.hpp"

namespace testing_support {

struct FaultPicture {
    format::PictureDescription pic;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> file;
};

// 200 run-length coded rows of the largest length, 32,767 bytes at 8 bits per pixel. Row 0 is
// 519 runs of 63, 69 literals and a last run of 63 that passes the unit's end by 62 bytes
// (32,829 produced); the others end exactly. Each run's value differs from its neighbours', so
// a row read from the wrong place shows.
inline FaultPicture RunPassingTheLargestUnit() {
    constexpr int LENGTH = 32767;
    constexpr int ROWS = 200;
    FaultPicture f;
    f.pic = Described(LENGTH, ROWS, 8, picture::COMPRESSION_RLE);
    for (size_t i = 0; i < 256; ++i) {
        f.pic.palette[3 * i] = static_cast<uint8_t>(i * 4);
        f.pic.palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        f.pic.palette[3 * i + 2] = static_cast<uint8_t>(i * 37);
    }
    auto run = [&](uint8_t count, uint8_t value) {
        f.rows.push_back(static_cast<uint8_t>(0xC0 | count));
        f.rows.push_back(value);
    };
    for (int k = 0; k < 519; ++k) run(63, static_cast<uint8_t>(1 + k % 100));
    for (int k = 0; k < 69; ++k) f.rows.push_back(static_cast<uint8_t>(0x40 + k));
    run(63, 0x20);
    for (int r = 1; r < ROWS; ++r) {
        for (int k = 0; k < 520; ++k) run(63, static_cast<uint8_t>(100 + (r + k) % 90));
        for (int k = 0; k < LENGTH - 520 * 63; ++k) f.rows.push_back(static_cast<uint8_t>(r % 150));
    }
    f.file = format::BuildPictureExecutable(Stub(), f.pic, f.rows);
    return f;
}

}  // namespace testing_support
