// Work on a picture's rows shared among threads, with the same result whatever their number.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace convert {

// Rows are handed out in bands of this many: the bands do not depend on the number of threads,
// so a figure summed band by band, in band order, comes out the same on any machine.
constexpr int PARALLEL_BAND_ROWS = 16;
constexpr unsigned MOST_PARALLEL_THREADS = 8;

inline int BandCount(int rows) { return (std::max(rows, 0) + PARALLEL_BAND_ROWS - 1) / PARALLEL_BAND_ROWS; }

// band(b, first_row, end_row) for every band of rows 0 to rows - 1, several at once: each band
// must read only what no other band writes.
template <typename Band>
void ForEachBand(int rows, Band band) {
    const int bands = BandCount(rows);
    const int threads = static_cast<int>(std::clamp(
        std::min(std::thread::hardware_concurrency(), static_cast<unsigned>(bands)), 1u,
        MOST_PARALLEL_THREADS));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int b; (b = next.fetch_add(1)) < bands;)
            band(b, b * PARALLEL_BAND_ROWS, std::min((b + 1) * PARALLEL_BAND_ROWS, rows));
    };
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
}

// row(y) for every row, several at once.
template <typename Row>
void ForEachRow(int rows, Row row) {
    ForEachBand(rows, [&row](int, int first, int end) {
        for (int y = first; y < end; ++y) row(y);
    });
}

}  // namespace convert
