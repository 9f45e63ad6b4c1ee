// picexe run as a user runs it, for the tests of its commands.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/dosbox/process.hpp"

namespace testing_support {

struct PicexeOutcome {
    int code;  // the exit status, or -1 when a signal ended it
    std::string out;
    std::string err;
};

// The built picexe with these arguments, with PATH the system's and `env` besides; in `dir`
// when one is given.
inline PicexeOutcome RunPicexe(const std::vector<std::string>& args,
                               std::vector<std::string> env = {}, const std::string& dir = {}) {
    std::vector<std::string> argv;
    if (!dir.empty()) argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir};
    argv.push_back(PICEXE_PATH);
    argv.insert(argv.end(), args.begin(), args.end());
    env.push_back("PATH=/usr/bin:/bin");
    const auto deadline = dosbox::detail::Clock::now() + std::chrono::seconds(300);
    const dosbox::detail::Captured c = dosbox::detail::RunCaptured(argv, env, deadline);
    EXPECT_TRUE(c.finished);
    return {WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1,
            std::string(c.out.begin(), c.out.end()), c.err};
}

}  // namespace testing_support
