// How picexe make gives its output a name: racing writers, and writers that are killed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/dosbox/process.hpp"

namespace {

namespace fs = std::filesystem;

class PicexePublish : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("picexe_publish_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A shell script run in the test's folder, with $PICEXE the tool; its standard output.
    std::string Shell(const std::string& script) const {
        const std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && " + script,
                                               dir_.string()};
        const auto deadline = dosbox::detail::Clock::now() + std::chrono::seconds(600);
        const dosbox::detail::Captured c = dosbox::detail::RunCaptured(
            argv, {"PATH=/usr/bin:/bin", std::string("PICEXE=") + PICEXE_PATH}, deadline);
        EXPECT_TRUE(c.finished);
        EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0) << c.err;
        return std::string(c.out.begin(), c.out.end());
    }
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find(".picexe-") != std::string::npos)
                names.push_back(e.path().filename());
        return names;
    }
    fs::path dir_;
};

// 16 makes of one output, held at a gate until all of them are waiting there, then let go at
// once. Prints each one's status and message, one line each. A large test card is made quickly
// and takes a while to write. The gate and the roll call are FIFOs that the script holds open
// for both reading and writing, so no open blocks and no read sees an end of file: each maker
// writes one line to the roll call, the script reads all 16 and then writes one line per maker
// to the gate, however slowly the makers were started.
std::string RaceScript(const std::string& options) {
    return "rm -f OUT.EXE gate ready; mkfifo gate ready; exec 3<>gate 4<>ready; i=0; "
           "while [ $i -lt 16 ]; do i=$((i + 1)); "
           "(echo >&4; read _ <&3; exec 3>&- 4>&-; "
           "\"$PICEXE\" make --test-card --size 1024x600 -o OUT.EXE " +
           options +
           " >/dev/null 2>err$i; echo \"$? $(cat err$i)\" >rc$i) & done; "
           "i=0; while [ $i -lt 16 ]; do i=$((i + 1)); read _ <&4; done; "
           "i=0; while [ $i -lt 16 ]; do i=$((i + 1)); echo >&3; done; "
           "wait; exec 3>&- 4>&-; cat rc*; rm -f rc* err* gate ready";
}

TEST_F(PicexePublish, OfWritersRacingToANewNameExactlyOneWins) {
    for (int round = 0; round < 4; ++round) {
        std::istringstream lines(Shell(RaceScript("")));
        int won = 0, refused = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("0 ", 0) == 0)
                ++won;
            else if (line == "1 picexe: OUT.EXE: exists already (--force replaces it)")
                ++refused;
            else
                ADD_FAILURE() << "round " << round << ": " << line;
        }
        EXPECT_EQ(won, 1) << "round " << round;
        EXPECT_EQ(refused, 15) << "round " << round;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "round " << round;
    }
}

TEST_F(PicexePublish, WithForceEveryRacingWriterSucceedsAndTheFileIsWhole) {
    std::istringstream lines(
        Shell(RaceScript("--force") + "; \"$PICEXE\" info OUT.EXE >/dev/null && echo whole"));
    int won = 0;
    bool whole = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("0 ", 0) == 0) ++won;
        if (line == "whole") whole = true;
    }
    EXPECT_EQ(won, 16);
    EXPECT_TRUE(whole);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(PicexePublish, AWriterStoppedByASignalLeavesNoTemporaryFile) {
    // Each signal at many points of a make, the file's writing among them. A new file has no
    // name until it is whole; one that replaces another has a temporary name for the time of
    // a rename, which SIGKILL could leave, and a handler removes on the other signals.
    struct Case {
        const char* signal;
        const char* options;
    } cases[] = {{"INT", "--force"}, {"TERM", "--force"}, {"KILL", ""}};
    for (const Case& c : cases) {
        Shell(std::string("d=0; while [ $d -lt 48 ]; do d=$((d + 1)); rm -f OUT.EXE; "
                          "\"$PICEXE\" make --test-card --size 1024x600 -o OUT.EXE ") +
              c.options +
              " >/dev/null 2>&1 & pid=$!; sleep $(awk \"BEGIN { print $d * 0.0005 }\"); kill -" +
              c.signal + " $pid 2>/dev/null; wait $pid; done; true");
        EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << "SIG" << c.signal;
    }
}

}  // namespace
