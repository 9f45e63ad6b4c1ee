// The picexe command as a user meets it: exit codes, messages, and no output on failure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "tools/dosbox/process.hpp"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code;
    std::string out;
    std::string err;
};

Outcome Picexe(std::vector<std::string> args) {
    args.insert(args.begin(), PICEXE_PATH);
    auto deadline = dosbox::detail::Clock::now() + std::chrono::seconds(60);
    dosbox::detail::Captured c =
        dosbox::detail::RunCaptured(args, {"PATH=/usr/bin:/bin"}, deadline);
    EXPECT_TRUE(c.finished);
    return {WIFEXITED(c.status) ? WEXITSTATUS(c.status) : -1,
            std::string(c.out.begin(), c.out.end()), c.err};
}

class PicexeCli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("picexe_cli_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir_;
};

TEST_F(PicexeCli, InfoNamesWhatIsWrongAndWritesNothing) {
    ASSERT_EQ(Picexe({"make", "--test-card", "-o", Path("CARD.EXE")}).code, 0);
    std::string card;
    {
        std::ifstream in(Path("CARD.EXE"), std::ios::binary);
        card.assign(std::istreambuf_iterator<char>(in), {});
    }
    // A plain DOS program: an MZ header with relocations, as a linker writes one.
    std::string plain(1024, '\0');
    plain[0] = 'M', plain[1] = 'Z', plain[4] = 2, plain[6] = 1, plain[8] = 32;
    Write("TRUNC.EXE", card.substr(0, 5000));
    Write("PLAIN.EXE", plain);
    Write("NOTES.TXT", "This is a text file.\n");
    struct Case {
        const char* file;
        const char* says;
    } cases[] = {{"TRUNC.EXE", "truncated:"},
                 {"PLAIN.EXE", "not a picture executable:"},
                 {"NOTES.TXT", "not a picture executable:"},
                 {"MISSING.EXE", "cannot open"}};
    for (const Case& c : cases) {
        std::vector<std::string> before = Files();
        Outcome o = Picexe({"info", Path(c.file)});
        EXPECT_NE(o.code, 0) << c.file;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.file << ": " << o.err;
        EXPECT_EQ(o.out, "") << c.file;
        EXPECT_EQ(Files(), before) << c.file;
    }
}

TEST_F(PicexeCli, InfoShowsTheStubAndTheLayout) {
    ASSERT_EQ(Picexe({"make", "--test-card", "--bits", "4", "-o", Path("CARD.EXE")}).code, 0);
    Outcome o = Picexe({"info", Path("CARD.EXE")});
    EXPECT_EQ(o.code, 0);
    EXPECT_NE(o.out.find("viewer stub"), std::string::npos);
    EXPECT_NE(o.out.find("640 x 480, 4 bits per pixel"), std::string::npos) << o.out;
}

TEST_F(PicexeCli, BadRequestsFailWithoutOutputFiles) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"make", "--test-card", "--bits", "5", "-o", Path("X.EXE")}, "--bits"},
        {{"make", "--test-card", "--size", "640by480", "-o", Path("X.EXE")}, "--size"},
        {{"make", "--test-card", "--size", "1024x768", "--raw", "-o", Path("X.EXE")},
         "conventional memory"},
        {{"make", Path("NONE.PNG"), "-o", Path("X.EXE")}, "cannot open"},
        {{"make", "-o", Path("X.EXE")}, "--test-card"},
    };
    for (const Case& c : cases) {
        Outcome o = Picexe(c.args);
        EXPECT_NE(o.code, 0) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_TRUE(Files().empty()) << c.says;
    }
}

TEST_F(PicexeCli, RunPrintsTheViewersTextAndStatusAndKeepsItsOwnExitCode) {
    ASSERT_EQ(Picexe({"make", "--test-card", "-o", Path("CARD.EXE")}).code, 0);
    Outcome version = Picexe({"run", Path("CARD.EXE"), "--args", "/VER"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out.rfind("This is a self executing picture", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("exit status: 0\n"), std::string::npos);

    Outcome refused = Picexe({"run", Path("CARD.EXE"), "--args", "/CGA"});
    EXPECT_EQ(refused.code, 0) << "the viewer's status is not picexe's";
    EXPECT_EQ(refused.out, "Inappropriate video card.\r\nexit status: 2\n");

    Outcome bad = Picexe({"run", Path("CARD.EXE"), "--display", "pcjr"});
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.err.find("unknown display"), std::string::npos);

    Outcome long_tail = Picexe({"run", Path("CARD.EXE"), "--args", std::string(127, 'x')});
    EXPECT_NE(long_tail.code, 0);
    EXPECT_NE(long_tail.err.find("at most 126"), std::string::npos) << long_tail.err;
}

}  // namespace
