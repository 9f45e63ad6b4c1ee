// Work on a picture's rows shared among threads, with the same result whatever their number.
#pragma once

#include <algorithm>
#include <functional>
#include <future>
#include <utility>

namespace convert {

// task(i) for every i from 0 to count - 1, on the calling thread and a few waiting helper
// threads, in no set order; returns when all are done. The helpers are started once and sleep
// between calls: starting threads for each call cost more than the work of many. A call made
// while another is under way (from another thread, or from within a task) runs on its own
// thread alone.
void ForEachIndex(int count, const std::function<void(int)>& task);

// The most threads ForEachIndex runs on, the calling one included, if set before its first call
// (which starts the helpers; a later call changes nothing); 1 also keeps Beside's steps on the
// calling thread. 1 is for a fuzz target, whose pictures are too small to share and whose inputs
// must run alike, or a process that runs many conversions side by side.
void SetMostThreads(unsigned threads);
// What SetMostThreads allows, or fewer where the process may run on fewer processors.
unsigned MostThreads();

// f() on a thread of its own, beside the caller's work, for a step that waits on no other; on
// the calling thread when the result is asked for, if SetMostThreads keeps work there.
template <typename F>
auto Beside(F&& f) {
    return std::async(MostThreads() > 1 ? std::launch::async : std::launch::deferred,
                      std::forward<F>(f));
}

// Rows are handed out in bands of this many: the bands do not depend on the number of threads,
// so a figure summed band by band, in band order, comes out the same on any machine.
constexpr int PARALLEL_BAND_ROWS = 16;

inline int BandCount(int rows) { return (std::max(rows, 0) + PARALLEL_BAND_ROWS - 1) / PARALLEL_BAND_ROWS; }

// band(b, first_row, end_row) for every band of rows 0 to rows - 1, several at once: each band
// must read only what no other band writes.
template <typename Band>
void ForEachBand(int rows, Band band) {
    ForEachIndex(BandCount(rows), [&band, rows](int b) {
        band(b, b * PARALLEL_BAND_ROWS, std::min((b + 1) * PARALLEL_BAND_ROWS, rows));
    });
}

// row(y) for every row, several at once.
template <typename Row>
void ForEachRow(int rows, Row row) {
    ForEachBand(rows, [&row](int, int first, int end) {
        for (int y = first; y < end; ++y) row(y);
    });
}

}  // namespace convert
