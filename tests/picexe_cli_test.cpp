// The picexe command as a user meets it: exit codes, messages, and no output on failure.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>

#include "convert/png.hpp"
#include "convert/test_card.hpp"
#include "dos_programs.hpp"
#include "picexe_process.hpp"
#include "tools/dosbox/dosbox_run.hpp"
#include "tools/dosbox/process.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int SUCCESS = 0;
constexpr int FAILURE = 1;
constexpr int USAGE = 2;
constexpr uintmax_t SNAPSHOT_BYTES = 1024 * 1024;

using Outcome = testing_support::PicexeOutcome;

// picexe with PATH and the given environment.
Outcome PicexeWith(std::vector<std::string> env, const std::vector<std::string>& args) {
    return testing_support::RunPicexe(args, std::move(env));
}

Outcome Picexe(const std::vector<std::string>& args) { return testing_support::RunPicexe(args); }

size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

std::string Joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += " " + a;
    return text;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
    // Every entry of the folder with what it holds: a link's target, a file's bytes (or, for the
    // sparse giants, its size and time).
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> entries;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename();
            if (e.is_symlink())
                entries[name] = "link to " + fs::read_symlink(e.path()).string();
            else if (e.is_regular_file() && e.file_size() > SNAPSHOT_BYTES)
                entries[name] = std::to_string(e.file_size()) + " bytes, written at " +
                                std::to_string(e.last_write_time().time_since_epoch().count());
            else if (e.is_regular_file())
                entries[name] = ReadBytes(e.path());
            else
                entries[name] = "not a regular file";
        }
        return entries;
    }
    void MakeCard(const std::string& name, std::vector<std::string> options = {}) const {
        std::vector<std::string> args{"make", "--test-card", "-o", Path(name)};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(Picexe(args).code, SUCCESS) << name;
    }
    fs::path dir_;
};

// A failed command: its status, one line on stderr that says what is wrong and where, nothing
// on stdout, and the folder as it was.
void ExpectRefused(const Outcome& o, int code, const std::vector<std::string>& says,
                   const std::string& context) {
    EXPECT_EQ(o.code, code) << context << "\n" << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << context << "\n" << o.err;
    EXPECT_EQ(o.err.rfind("picexe: ", 0), 0u) << context << "\n" << o.err;
    for (const std::string& s : says)
        EXPECT_NE(o.err.find(s), std::string::npos) << context << ": no '" << s << "' in\n"
                                                    << o.err;
}

TEST_F(PicexeCli, InputsThatAreNotFilesOfTheirKindAreRefusedNamingTheFile) {
    MakeCard("CARD.EXE");
    const std::string card = ReadBytes(Path("CARD.EXE"));
    // A plain DOS program: an MZ header with relocations, as a linker writes one.
    std::string plain(1024, '\0');
    plain[0] = 'M', plain[1] = 'Z', plain[4] = 2, plain[6] = 1, plain[8] = 32;
    Write("TRUNC.EXE", card.substr(0, 5000));
    Write("PLAIN.EXE", plain);
    Write("NOTES.TXT", "This is a text file.\n");
    fs::create_directory(Path("FOLDER"));
    ASSERT_EQ(::mkfifo(Path("PIPE").c_str(), 0600), 0);
    // Longer than any file DOS can load below 640 KB, and than any image picexe reads; sparse,
    // so they cost no disk.
    Write("HUGE.EXE", "");
    Write("HUGE.PNG", "");
    fs::resize_file(Path("HUGE.EXE"), 700 * 1024);
    fs::resize_file(Path("HUGE.PNG"), 257 * 1024 * 1024);

    struct Case {
        std::string command;
        std::string file;
        const char* says;
    } cases[] = {
        {"info", Path("TRUNC.EXE"), "truncated:"},
        {"info", Path("PLAIN.EXE"), "not a picture executable:"},
        {"info", Path("NOTES.TXT"), "not a picture executable:"},
        {"run", Path("NOTES.TXT"), "not a picture executable:"},
        {"sheet", Path("NOTES.TXT"), "not a picture executable:"},
        {"dosbox", Path("NOTES.TXT"), "not a picture executable:"},
        {"make", Path("NOTES.TXT"), "not an image"},
        {"make", Path("HUGE.PNG"), "longer than"},
        {"info", Path("HUGE.EXE"), "longer than"},
        {"run", Path("HUGE.EXE"), "longer than"},
        {"dosbox", Path("HUGE.EXE"), "longer than"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // What is not a regular file is refused by every command before it reads a byte.
    for (const char* command : {"info", "run", "dosbox", "make"}) {
        all.push_back({command, Path("MISSING.EXE"), "cannot open"});
        all.push_back({command, Path("FOLDER"), "is a directory"});
        all.push_back({command, Path("PIPE"), "is a pipe"});
        all.push_back({command, "/dev/zero", "is a device"});
    }
    const auto before = Snapshot();
    for (const Case& c : all) {
        std::vector<std::string> args{c.command, c.file};
        if (c.command == "make") args.insert(args.end(), {"-o", Path("OUT.EXE")});
        if (c.command == "sheet") args.insert(args.end(), {"-o", Path("SHEET.PNG")});
        Outcome o = Picexe(args);
        ExpectRefused(o, FAILURE, {c.file + ": ", c.says}, Joined(args));
        EXPECT_EQ(o.out, "") << Joined(args);
        EXPECT_EQ(Snapshot(), before) << Joined(args);
    }
}

void PutWord(std::string& bytes, size_t offset, uint16_t value) {
    bytes[offset] = static_cast<char>(value & 0xFF);
    bytes[offset + 1] = static_cast<char>(value >> 8);
}

// What info refuses, the commands that show or run a picture refuse with the same line and
// before anything runs: fields DOS would hang on, headers the viewer cannot show, programs
// and images that are no picture executable at all.
TEST_F(PicexeCli, RunSheetAndDosboxRefuseWhatInfoRefuses) {
    MakeCard("CARD.EXE", {"--size", "64x40"});
    const std::string card = ReadBytes(Path("CARD.EXE"));
    constexpr size_t IMAGE = 64;  // the load image follows the MZ header
    const struct {
        const char* name;
        size_t offset;  // of the word changed in the card
        uint16_t value;
    } damaged[] = {
        {"CS.EXE", 0x16, 0xFFFF},            // initial code segment
        {"HEADER0.EXE", 0x08, 0},            // header of 0 paragraphs
        {"RELOCS.EXE", 0x06, 0xFFFF},        // 65,535 relocations
        {"SP.EXE", 0x10, 0x0002},            // a stack pointer in the PSP
        {"WIDTH0.EXE", IMAGE + 0x0B, 0},     // the picture's width
        {"BITS0.EXE", IMAGE + 0x11, 0},      // its bits per pixel
        {"HEIGHT.EXE", IMAGE + 0x0D, 9999},  // more rows than the file holds
    };
    std::vector<std::string> files;
    for (const auto& d : damaged) {
        std::string bytes = card;
        PutWord(bytes, d.offset, d.value);
        Write(d.name, bytes);
        files.push_back(Path(d.name));
    }
    const std::vector<uint8_t> hello = testing_support::HelloExe();
    Write("HELLO.EXE", std::string(hello.begin(), hello.end()));
    files.push_back(Path("HELLO.EXE"));
    files.push_back(std::string(FIXTURES_DIR) + "/photo_16.png");

    const auto before = Snapshot();
    for (const std::string& file : files) {
        const Outcome info = Picexe({"info", file});
        ExpectRefused(info, FAILURE, {file + ": "}, "info " + file);
        const std::vector<std::string> commands[] = {
            {"run", file, "-o", Path("SHOT.PNG"), "--animation", Path("FADE.GIF")},
            {"sheet", file, "-o", Path("SHEET.PNG")},
            {"dosbox", file, "-o", Path("SHOT.PNG"), "--headless"},
        };
        for (const std::vector<std::string>& args : commands) {
            const Outcome o = Picexe(args);
            EXPECT_EQ(o.code, FAILURE) << Joined(args) << "\n" << o.err;
            EXPECT_EQ(o.err, info.err) << Joined(args);
            EXPECT_EQ(o.out, "") << Joined(args);
        }
        EXPECT_EQ(Snapshot(), before) << file;
    }

    // On purpose, a damaged file runs all the same, with a warning that says what is wrong.
    for (const char* name : {"CS.EXE", "SP.EXE"}) {
        const Outcome o = Picexe({"run", Path(name), "--unchecked"});
        EXPECT_EQ(o.code, SUCCESS) << o.err;
        EXPECT_EQ(o.out, "exit status: 13\n");
        EXPECT_EQ(Lines(o.err), 1u) << o.err;
        EXPECT_NE(o.err.find("warning: " + Path(name) + ": not a picture executable: "),
                  std::string::npos)
            << o.err;
    }
}

TEST_F(PicexeCli, InfoShowsTheStubAndTheLayout) {
    MakeCard("CARD.EXE", {"--bits", "4"});
    Outcome o = Picexe({"info", Path("CARD.EXE")});
    EXPECT_EQ(o.code, SUCCESS);
    EXPECT_NE(o.out.find("viewer stub"), std::string::npos);
    EXPECT_NE(o.out.find("640 x 480, 4 bits per pixel"), std::string::npos) << o.out;
}

TEST_F(PicexeCli, BadRequestsFailWithTheirStatusAndLeaveTheFolderAsItWas) {
    MakeCard("CARD.EXE");
    ASSERT_EQ(Picexe({"run", Path("CARD.EXE"), "-o", Path("SHOT.PNG")}).code, SUCCESS);
    fs::create_hard_link(Path("SHOT.PNG"), Path("ALIAS.PNG"));
    Write("OLD.EXE", "the old contents");
    fs::create_directory(Path("FOLDER"));
    const std::string x = Path("X.EXE");
    const std::string card = Path("CARD.EXE");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> says;
    } cases[] = {
        // Usage: the command line itself is wrong.
        {{"make", "--test-card", "--bits", "5", "-o", x}, USAGE, {"--bits"}},
        {{"make", "--test-card", "--size", "640by480", "-o", x}, USAGE, {"--size"}},
        {{"make", "--test-card", "--size", "0x480", "-o", x}, USAGE, {"--size"}},
        {{"make", "-o", x}, USAGE, {"--test-card"}},
        {{"make", Path("SHOT.PNG"), "--test-card", "-o", x}, USAGE, {"SHOT.PNG", "not both"}},
        {{"make", Path("SHOT.PNG"), "-o", Path("SHOT.PNG")}, USAGE, {"is the input"}},
        {{"make", Path("SHOT.PNG"), "-o", Path("FOLDER/../ALIAS.PNG")}, USAGE, {"is the input"}},
        {{"make", "--test-card"}, USAGE, {"--output"}},
        {{"make", "--test-card", "--frobnicate", "-o", x}, USAGE, {"--frobnicate"}},
        {{"run", card, "--display", "pcjr"}, USAGE, {"unknown display"}},
        {{"run", card, "--keys", "typo"}, USAGE, {"unknown key 'typo'"}},
        {{"run", card, "--keys", "enter@soon"}, USAGE, {"--keys"}},
        {{"run", card, "--args", std::string(127, 'x')}, USAGE, {"at most 126"}},
        {{"run", card, "-o", card}, USAGE, {"is the input"}},
        {{"run", card, "--animation", card}, USAGE, {"is the input"}},
        {{"run", card, "--display", "cga", "--vesa-lines", "200"}, USAGE, {"VGA-class"}},
        {{"run", card, "--vesa-granularity", "3"}, USAGE, {"--vesa-granularity"}},
        {{"run"}, USAGE, {"file is required", "picexe help run"}},
        {{"make", "--test-card", "-o", ""}, USAGE, {"-o: an empty name"}},
        {{"run", card, "-o", ""}, USAGE, {"-o: an empty name"}},
        {{"sheet", card, "-o", ""}, USAGE, {"-o: an empty name"}},
        // Refused before DOSBox starts, where it would wait out its time limit.
        {{"dosbox", card, "--keys", "typo"}, USAGE, {"unknown key 'typo'"}},
        {{"dosbox", card, "--machine", "pcjr2"}, USAGE, {"pcjr2"}},
        {{"dosbox", card, "--args", "/VER > NUL"}, USAGE, {"redirection"}},
        {{"dosbox", card, "-o", card}, USAGE, {"is the input"}},
        {{"paint", card}, USAGE, {"no command 'paint'"}},
        {{"help", "paint"}, USAGE, {"no command 'paint'"}},
        // Failure: the request is understood, but cannot be carried out.
        {{"make", "--test-card", "--size", "1024x768", "--raw", "-o", x},
         FAILURE,
         {x + ": ", "conventional memory"}},
        {{"make", "--test-card", "--size", "1024x768", "--raw", "-o", Path("OLD.EXE")},
         FAILURE,
         {"OLD.EXE: ", "conventional memory"}},
        {{"make", "--test-card", "-o", Path("FOLDER")}, FAILURE, {"FOLDER: ", "is a directory"}},
        // An existing file is replaced only with --force, as make replaces its own.
        {{"run", card, "-o", Path("SHOT.PNG")}, FAILURE, {"SHOT.PNG: exists already", "--force"}},
        {{"run", card, "--animation", Path("OLD.EXE")}, FAILURE, {"OLD.EXE: exists already"}},
        {{"sheet", card, "-o", Path("SHOT.PNG")}, FAILURE, {"SHOT.PNG: exists already", "--force"}},
        {{"run", card, "--args", "/CGA", "--animation", Path("FADE.GIF"), "-o", Path("S.PNG")},
         FAILURE,
         {card + ": ", "drew no picture"}},
        {{"make", "--test-card", "-o", "/dev/null"}, FAILURE, {"/dev/null: ", "is a device"}},
        {{"make", "--test-card", "-o", Path("NOWHERE/X.EXE")},
         FAILURE,
         {"NOWHERE/X.EXE: ", "cannot write"}},
        // The key comes after the time limit: no window was taken, none is written.
        {{"dosbox", card, "--args", "/VGA", "--keys", "enter@5", "--timeout", "1.5", "-o",
          Path("DOSBOX.PNG")},
         FAILURE,
         {card + ": ", "did not end within 1.5 seconds"}},
    };
    const auto before = Snapshot();
    for (const Case& c : cases) {
        if (c.args[0] == "dosbox" && c.code == FAILURE && !dosbox::Available()) continue;
        Outcome o = Picexe(c.args);
        ExpectRefused(o, c.code, c.says, Joined(c.args));
        EXPECT_EQ(Snapshot(), before) << Joined(c.args);
    }
}

TEST_F(PicexeCli, RunAndSheetReplaceAnExistingFileWithForce) {
    MakeCard("CARD.EXE", {"--size", "320x200"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", Path("CARD.EXE"), "-o", Path("OLD.PNG")},
          {"run", Path("CARD.EXE"), "--animation", Path("OLD.PNG")},
          {"sheet", Path("CARD.EXE"), "-o", Path("OLD.PNG")}}) {
        Write("OLD.PNG", "the old contents");
        std::vector<std::string> forced = args;
        forced.push_back("--force");
        const Outcome o = Picexe(forced);
        EXPECT_EQ(o.code, SUCCESS) << Joined(args) << ": " << o.err;
        EXPECT_NE(ReadBytes(Path("OLD.PNG")), "the old contents") << Joined(args);
    }
}

TEST_F(PicexeCli, OutputReplacesAFileWholeAndWritesThroughALink) {
    Write("OLD.EXE", "the old contents");
    Write("TARGET.EXE", "the old contents");
    fs::create_symlink("TARGET.EXE", Path("LINK.EXE"));
    for (const char* name : {"OLD.EXE", "LINK.EXE"}) {
        Outcome o =
            Picexe({"make", "--test-card", "--size", "320x200", "--force", "-o", Path(name)});
        EXPECT_EQ(o.code, SUCCESS) << name << ": " << o.err;
        EXPECT_EQ(Picexe({"info", Path(name)}).code, SUCCESS) << name;
    }
    EXPECT_TRUE(fs::is_symlink(Path("LINK.EXE")));
    EXPECT_EQ(ReadBytes(Path("TARGET.EXE")), ReadBytes(Path("OLD.EXE")));
    // No temporary file is left beside them.
    EXPECT_EQ(Snapshot().size(), 3u);
}

TEST_F(PicexeCli, RunPrintsTheViewersTextAndStatusAndKeepsItsOwnExitCode) {
    MakeCard("CARD.EXE");
    Outcome version = Picexe({"run", Path("CARD.EXE"), "--args", "/VER"});
    EXPECT_EQ(version.code, SUCCESS);
    EXPECT_EQ(version.out.rfind("This is a self executing picture", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("exit status: 0\n"), std::string::npos);
    EXPECT_EQ(version.err, "") << "a sound run records no fault";

    Outcome refused = Picexe({"run", Path("CARD.EXE"), "--args", "/CGA"});
    EXPECT_EQ(refused.code, SUCCESS) << "the viewer's status is not picexe's";
    EXPECT_EQ(refused.out, "Inappropriate video card.\r\nexit status: 2\n");
}

TEST_F(PicexeCli, RunReportsTheFaultsTheSimulatedPcRecorded) {
    MakeCard("CARD.EXE");
    // An EGA's BIOS has no mode 2Eh, the Tseng Labs 256-colour mode that /TNG asks for. The
    // viewer cannot know (the BIOS mode call returns nothing) and goes on to its key wait.
    Outcome o = Picexe({"run", Path("CARD.EXE"), "--display", "ega", "--args", "/TNG"});
    EXPECT_EQ(o.code, SUCCESS);
    EXPECT_EQ(o.out, "exit status: 13\n");
    EXPECT_EQ(Lines(o.err), 1u) << o.err;
    EXPECT_NE(o.err.find(Path("CARD.EXE") + ": fault at "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("mode 0x2E is not simulated"), std::string::npos) << o.err;
}

TEST_F(PicexeCli, HelpVersionAndStatusesAreDocumented) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--version"}, "picexe 1.0, viewer stub "},
        {{"--help"}, "Exit status: 0 success; 1 failure"},
        {{"help"}, "Exit status: 0 success; 1 failure"},
        {{"help", "run"}, "Usage: picexe run [OPTIONS] file"},
        {{"run", "--help"}, "Usage: picexe run [OPTIONS] file"},
        {{"help", "dosbox"}, "-o,--screen"},
    };
    for (const Case& c : cases) {
        Outcome o = Picexe(c.args);
        EXPECT_EQ(o.code, SUCCESS) << Joined(c.args);
        EXPECT_NE(o.out.find(c.says), std::string::npos) << Joined(c.args) << "\n" << o.out;
        EXPECT_EQ(o.err, "") << Joined(c.args);
    }
}

// A key script means the same key on the simulated PC and in DOSBox: the viewer's exit status
// is the character the key types.
TEST_F(PicexeCli, KeysTypeTheSameCharacterInRunAndDosbox) {
    MakeCard("CARD.EXE", {"--size", "320x200", "--bits", "4"});
    struct Case {
        const char* key;
        int character;
    } cases[] = {
        {"esc", 0x1B}, {"space", ' '}, {"f1", 0}, {"q", 'q'}, {"Z", 'Z'}, {"?", '?'}, {"\\", '\\'},
    };
    // Late enough for DOSBox to have started the viewer and the viewer to have drawn.
    auto KeysFor = [](const char* key) { return std::string(key) + "@1.5"; };
    std::vector<std::future<Outcome>> in_dosbox;
    for (const Case& c : cases) {
        std::vector<std::string> args{"dosbox", Path("CARD.EXE"), "--machine", "ega",
                                      "--args", "/EGA",           "--keys",    KeysFor(c.key)};
        if (&c == &cases[0]) args.insert(args.end(), {"-o", Path("DOSBOX.PNG")});
        if (dosbox::Available()) in_dosbox.push_back(std::async(std::launch::async, Picexe, args));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string expected = "exit status: " + std::to_string(c.character) + "\n";
        std::vector<std::string> args{"run",    Path("CARD.EXE"), "--display", "ega",
                                      "--args", "/EGA",           "--keys",    KeysFor(c.key)};
        if (i == 0) args.insert(args.end(), {"-o", Path("SIM.PNG")});
        EXPECT_EQ(Picexe(args).out, expected) << c.key;
        if (!in_dosbox.empty()) {
            EXPECT_EQ(in_dosbox[i].get().out, expected) << c.key;
        }
    }
    // Both wrote the screen of the EGA's 640 x 350 mode.
    int width = 0, height = 0;
    convert::ReadRgbPng(Path("SIM.PNG"), width, height);
    EXPECT_EQ(std::pair(width, height), std::pair(640, 350));
    if (!dosbox::Available()) GTEST_SKIP() << "DOSBox is not installed";
    convert::ReadRgbPng(Path("DOSBOX.PNG"), width, height);
    EXPECT_EQ(std::pair(width, height), std::pair(640, 350));
}

// The simulated PC runs picexe's own viewer on a file's picture: info and run say when the file
// carries another, and neither passes a file whose viewer has no code.
TEST_F(PicexeCli, InfoAndRunTellWhichViewerAFileCarries) {
    MakeCard("CARD.EXE", {"--size", "64x40"});
    Outcome own = Picexe({"info", Path("CARD.EXE")});
    EXPECT_NE(own.out.find("viewer code    this picexe's, byte for byte"), std::string::npos)
        << own.out;
    EXPECT_EQ(Picexe({"run", Path("CARD.EXE"), "--args", "/VGA"}).err, "");

    const std::string other = std::string(FIXTURES_DIR) + "/other_stub.exe";
    Outcome info = Picexe({"info", other});
    EXPECT_EQ(info.code, SUCCESS) << info.err;
    EXPECT_NE(info.out.find("viewer code    another viewer than this picexe's: 10736 bytes"),
              std::string::npos)
        << info.out;
    Outcome run = Picexe({"run", other, "--args", "/VGA"});
    EXPECT_EQ(run.code, SUCCESS) << run.err;
    EXPECT_EQ(run.out, "exit status: 13\n");
    EXPECT_NE(run.err.find("warning: " + other + " carries another viewer"), std::string::npos)
        << run.err;

    std::string card = ReadBytes(Path("CARD.EXE"));
    const size_t viewer_end =
        (static_cast<uint8_t>(card[0x0E]) | static_cast<uint8_t>(card[0x0F]) << 8) * 16;
    std::fill(card.begin() + 64 + 0x336, card.begin() + 64 + viewer_end, '\0');
    Write("ZERO.EXE", card);
    const auto before = Snapshot();
    ExpectRefused(Picexe({"info", Path("ZERO.EXE")}), FAILURE,
                  {"ZERO.EXE", "not a picture executable: the viewer holds only zero bytes"},
                  "info");
    Outcome zero_run = Picexe({"run", Path("ZERO.EXE"), "--args", "/VGA", "-o", Path("S.PNG")});
    ExpectRefused(zero_run, FAILURE, {"ZERO.EXE", "DOS would run into no code"}, "run");
    EXPECT_EQ(zero_run.out, "");
    EXPECT_EQ(Snapshot(), before);
}

// An X server of the test's own, standing in for the display a user sits at.
class UserDisplay {
public:
    UserDisplay() {
        namespace detail = dosbox::detail;
        detail::Fd read_end, write_end;
        detail::MakePipe(read_end, write_end);
        constexpr int DISPLAY_FD = 3;
        server_.emplace(
            std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(DISPLAY_FD), "-screen",
                                     "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
            std::vector<std::string>{"PATH=/usr/bin:/bin"},
            std::vector<detail::FdMapping>{{DISPLAY_FD, write_end.Get()}});
        write_end.Reset();
        std::string reply;
        pollfd pfd{read_end.Get(), POLLIN, 0};
        char buffer[16];
        while (reply.find('\n') == std::string::npos && poll(&pfd, 1, 10'000) == 1) {
            const ssize_t got = read(read_end.Get(), buffer, sizeof buffer);
            if (got <= 0) break;
            reply.append(buffer, static_cast<size_t>(got));
        }
        if (reply.find('\n') != std::string::npos) name_ = ":" + reply.substr(0, reply.find('\n'));
    }
    const std::string& Name() const { return name_; }
    // Whether a DOSBox window is open on it now.
    bool ShowsDosbox() const {
        const dosbox::detail::Captured found = dosbox::detail::RunCaptured(
            {"xdotool", "search", "--class", "dosbox"}, {"PATH=/usr/bin:/bin", "DISPLAY=" + name_},
            dosbox::detail::Clock::now() + std::chrono::seconds(5));
        return found.finished && WIFEXITED(found.status) && WEXITSTATUS(found.status) == 0;
    }

private:
    std::optional<dosbox::detail::Process> server_;
    std::string name_;
};

// With a display to show it on, picexe dosbox opens its window there unless told --headless;
// without one it runs on a private Xvfb all the same.
TEST_F(PicexeCli, DosboxWindowShowsOnAReachableDisplayUnlessHeadless) {
    if (!dosbox::Available()) GTEST_SKIP() << "DOSBox is not installed";
    MakeCard("CARD.EXE", {"--size", "320x200"});
    const UserDisplay user;
    ASSERT_FALSE(user.Name().empty()) << "Xvfb did not start";
    struct Case {
        const char* what;
        std::vector<std::string> env;
        std::vector<std::string> options;
        bool window;  // a window shows on the user's display
    } cases[] = {
        {"reachable display", {"DISPLAY=" + user.Name()}, {}, true},
        {"--headless", {"DISPLAY=" + user.Name()}, {"--headless"}, false},
        // No server answers there: the run falls back to a private Xvfb.
        {"unreachable display", {"DISPLAY=:4093"}, {}, false},
        {"no DISPLAY", {}, {}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"dosbox", Path("CARD.EXE"), "--args",
                                      "/VGA",   "--keys",         "enter@1.5"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = std::async(std::launch::async, PicexeWith, c.env, args);
        bool seen = false;
        while (run.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
            seen = seen || user.ShowsDosbox();
        const Outcome o = run.get();
        EXPECT_EQ(o.code, SUCCESS) << c.what << ": " << o.err;
        EXPECT_EQ(o.out, "exit status: 13\n") << c.what;
        EXPECT_EQ(seen, c.window) << c.what;
    }
}

}  // namespace

namespace {

// On a monochrome card a real PC has no graphics for the viewer; DOSBox's memory at A000
// passes its memory test, as --like-dosbox shows.
TEST_F(PicexeCli, RunLikeDosboxKeepsMemoryAtA000) {
    ASSERT_EQ(
        Picexe({"make", "--test-card", "--bits", "1", "--size", "64x40", "-o", Path("MONO.EXE")})
            .code,
        0);
    Outcome real = Picexe({"run", Path("MONO.EXE"), "--display", "mda"});
    EXPECT_EQ(real.code, 0) << real.err;
    EXPECT_NE(real.out.find("No graphics card available"), std::string::npos) << real.out;
    EXPECT_NE(real.out.find("exit status: 1\n"), std::string::npos) << real.out;
    Outcome like = Picexe({"run", Path("MONO.EXE"), "--display", "mda", "--like-dosbox"});
    EXPECT_EQ(like.out, "exit status: 13\n") << "taken for an EGA, the picture waits for Enter";
}

// An animated GIF as a browser would read it: each frame's pixels through its own colour
// table, and its delay.
struct GifFrame {
    int delay;  // hundredths of a second
    std::vector<std::array<uint8_t, 3>> pixels;
};

std::vector<GifFrame> ReadGif(const std::string& path, int& width, int& height) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    EXPECT_TRUE(gif) << path << ": " << GifErrorString(error);
    if (!gif) return {};
    std::vector<GifFrame> frames;
    if (DGifSlurp(gif) == GIF_OK) {
        width = gif->SWidth;
        height = gif->SHeight;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            const ColorMapObject* map =
                image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, i, &control);
            GifFrame frame{control.DelayTime, {}};
            const size_t count =
                static_cast<size_t>(image.ImageDesc.Width) * image.ImageDesc.Height;
            for (size_t p = 0; p < count; ++p) {
                const GifColorType& c = map->Colors[image.RasterBits[p]];
                frame.pixels.push_back({c.Red, c.Green, c.Blue});
            }
            frames.push_back(std::move(frame));
        }
    } else {
        ADD_FAILURE() << path << ": " << GifErrorString(gif->Error);
    }
    DGifCloseFile(gif, &error);
    return frames;
}

// The test card in mode 13h with every palette byte lowered by the fade level, as the screen
// shows a DAC value v: (v << 2) | (v >> 4).
std::vector<std::array<uint8_t, 3>> CardAtLevel(const convert::IndexedPicture& card, int level) {
    std::vector<std::array<uint8_t, 3>> pixels;
    for (uint8_t index : card.indices) {
        std::array<uint8_t, 3> rgb;
        for (int c = 0; c < 3; ++c) {
            const int v = std::max(0, card.palette[index * 3 + c] - level) >> 2;
            rgb[c] = static_cast<uint8_t>(v << 2 | v >> 4);
        }
        pixels.push_back(rgb);
    }
    return pixels;
}

// The animation begins with the drawn picture (black under /FAD), rises to the picture, holds
// it through the wait, and sinks to black, frames timed by the simulated clock; without /FAD it
// is the picture alone.
TEST_F(PicexeCli, RunAnimationShowsTheFadesFromTheDrawnPictureToBlack) {
    MakeCard("CARD.EXE", {"--size", "320x200", "--bits", "8"});
    const convert::IndexedPicture card = convert::MakeTestCard(320, 200, 8);
    const auto black = CardAtLevel(card, 255);
    const auto shown = CardAtLevel(card, 0);

    Outcome o = Picexe({"run", Path("CARD.EXE"), "--args", "/FAD", "--keys", "enter@1",
                        "--animation", Path("FADE.GIF")});
    ASSERT_EQ(o.code, SUCCESS) << o.err;
    int width = 0, height = 0;
    std::vector<GifFrame> frames = ReadGif(Path("FADE.GIF"), width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_TRUE(frames.front().pixels == black) << "the picture is drawn unseen";
    EXPECT_TRUE(frames.back().pixels == black) << "the fade-out ends black";
    int total = 0, longest = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (i + 1 < frames.size()) {
            EXPECT_GE(frames[i].delay, 2) << "frame " << i;
        }
        total += frames[i].delay;
        if (frames[i].delay > frames[longest].delay) longest = static_cast<int>(i);
    }
    EXPECT_TRUE(frames[longest].pixels == shown) << "the wait shows the picture's own colours";
    int until_key = 0;
    for (int i = 0; i <= longest; ++i) until_key += frames[i].delay;
    EXPECT_GE(until_key, 90) << "Enter comes 1 s after the start, shortly before which the "
                                "picture was drawn";
    EXPECT_LE(until_key, 101);
    EXPECT_LT(total, 200) << "two fades of 256 steps take well under a second on an ISA bus";
    // Each fade passes through many levels: more than a few frames each, and no more than its
    // steps at 20 ms.
    EXPECT_GE(frames.size(), 10u);
    EXPECT_LE(frames.size(), static_cast<size_t>(total / 2 + 2));

    ASSERT_EQ(Picexe({"run", Path("CARD.EXE"), "--animation", Path("PLAIN.GIF")}).code, SUCCESS);
    frames = ReadGif(Path("PLAIN.GIF"), width, height);
    ASSERT_EQ(frames.size(), 1u) << "nothing changes on screen between drawing and text mode";
    EXPECT_TRUE(frames[0].pixels == shown) << "the drawn picture, whole";
}

}  // namespace
