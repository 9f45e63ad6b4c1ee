// The threads that share a picture's rows: every task once, also from within a task and from
// several threads at once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "convert/parallel.hpp"

namespace {

TEST(ConvertParallel, EveryIndexRunsOnceHoweverTheCallsMeet) {
    // A helper that misses the end of a call, or runs the next call's tasks for the last one,
    // leaves a count at 0 or 2; a call from within a task or from a second thread at once
    // that waits for the helpers it occupies never returns.
    constexpr int COUNT = 300, INNER = 7;
    std::vector<std::atomic<int>> runs(COUNT * INNER);
    auto call = [&](int offset) {
        convert::ForEachIndex(COUNT / 3, [&](int i) {
            convert::ForEachIndex(INNER, [&](int k) { ++runs[static_cast<size_t>((offset + i) * INNER + k)]; });
        });
    };
    for (int round = 0; round < 20; ++round) {
        for (auto& r : runs) r = 0;
        std::jthread other([&] { call(COUNT / 3); });
        call(0);
        other.join();
        call(2 * COUNT / 3);
        for (size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i], 1) << "round " << round << " task " << i;
    }
    int none = 0;
    convert::ForEachIndex(0, [&](int) { ++none; });
    EXPECT_EQ(none, 0);
}

}  // namespace
