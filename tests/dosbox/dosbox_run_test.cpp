// Runs small hand-assembled DOS programs through the DOSBox runner and checks what comes back.
#include "tools/dosbox/dosbox_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Prints "HI\r\n" with int 21h/09h and exits with status 7.
const Bytes HI_COM = {
    0xB4, 0x09,        // mov ah,09h
    0xBA, 0x0C, 0x01,  // mov dx,010Ch
    0xCD, 0x21,        // int 21h
    0xB8, 0x07, 0x4C,  // mov ax,4C07h
    0xCD, 0x21,        // int 21h
    'H',  'I',  '\r', '\n', '$',
};

// Writes its command tail (PSP 80h: length, then the bytes) to standard output.
const Bytes TAIL_COM = {
    0x8A, 0x0E, 0x80, 0x00,  // mov cl,[0080h]
    0x30, 0xED,              // xor ch,ch
    0xBA, 0x81, 0x00,        // mov dx,0081h
    0xBB, 0x01, 0x00,        // mov bx,1
    0xB4, 0x40,              // mov ah,40h
    0xCD, 0x21,              // int 21h
    0xB8, 0x00, 0x4C,        // mov ax,4C00h
    0xCD, 0x21,              // int 21h
};

// Prints "HI", waits for a key and exits with the key's ASCII code as status.
const Bytes KEY_COM = {
    0xB4, 0x09,        // mov ah,09h
    0xBA, 0x10, 0x01,  // mov dx,0110h
    0xCD, 0x21,        // int 21h
    0xB4, 0x00,        // mov ah,00h
    0xCD, 0x16,        // int 16h
    0xB4, 0x4C,        // mov ah,4Ch
    0xCD, 0x21,        // int 21h
    0x90,              // nop
    'H',  'I',  '$',
};

// Mode 13h: fills the screen with colour 1 and waits for a key; then waits half a second
// (int 15h/86h), fills the screen with colour 2, waits for another key and exits with its ASCII
// code. Each picture stays until its key comes, however late a screenshot finds it.
const Bytes PAINT_COM = {
    0xB8, 0x13, 0x00,  // mov ax,0013h
    0xCD, 0x10,        // int 10h
    0xB8, 0x00, 0xA0,  // mov ax,0A000h
    0x8E, 0xC0,        // mov es,ax
    0xB0, 0x01,        // mov al,1
    0xE8, 0x1B, 0x00,  // call fill
    0xB4, 0x00,        // mov ah,00h
    0xCD, 0x16,        // int 16h
    0xB4, 0x86,        // mov ah,86h
    0xB9, 0x07, 0x00,  // mov cx,0007h     500000 microseconds in cx:dx
    0xBA, 0x20, 0xA1,  // mov dx,0A120h
    0xCD, 0x15,        // int 15h
    0xB0, 0x02,        // mov al,2
    0xE8, 0x08, 0x00,  // call fill
    0xB4, 0x00,        // mov ah,00h
    0xCD, 0x16,        // int 16h
    0xB4, 0x4C,        // mov ah,4Ch
    0xCD, 0x21,        // int 21h
    0x31, 0xFF,        // fill: xor di,di
    0xB9, 0x00, 0xFA,  //       mov cx,64000
    0xF3, 0xAA,        //       rep stosb
    0xC3,              //       ret
};

// Exits with the number of BIOS timer ticks (18.2 a second) that a loop of 16 x 65536 `loop`
// instructions takes: with fixed cycles, every instruction takes one cycle of emulated time.
const Bytes TICKS_COM = {
    0xB4, 0x00,        // mov ah,00h
    0xCD, 0x1A,        // int 1Ah          ticks in cx:dx
    0x89, 0xD6,        // mov si,dx
    0xBB, 0x10, 0x00,  // mov bx,16
    0x31, 0xC9,        // outer: xor cx,cx
    0xE2, 0xFE,        // inner: loop inner
    0x4B,              // dec bx
    0x75, 0xF9,        // jnz outer
    0xB4, 0x00,        // mov ah,00h
    0xCD, 0x1A,        // int 1Ah
    0x29, 0xF2,        // sub dx,si
    0x88, 0xD0,        // mov al,dl
    0xB4, 0x4C,        // mov ah,4Ch
    0xCD, 0x21,        // int 21h
};
constexpr double LOOP_CYCLES = 16 * 65536;
constexpr double MS_PER_TICK = 65536 / 1193.182;

// Prints the decimal status it exits with.
Bytes StatusCom(int status) {
    Bytes com = {0xB4, 0x09, 0xBA, 0x0C, 0x01, 0xCD, 0x21, 0xB8, static_cast<uint8_t>(status),
                 0x4C, 0xCD, 0x21};
    for (char c : std::to_string(status)) com.push_back(static_cast<uint8_t>(c));
    com.push_back('$');
    return com;
}

// How a 6-bit DAC value shows on the screen.
uint8_t Dac(uint8_t v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

dosbox::Image Filled(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    dosbox::Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
    return image;
}

dosbox::Request OneProgram(const std::string& name, const Bytes& com,
                           dosbox::Engine engine = dosbox::Engine::DOSBOX) {
    dosbox::Request request;
    request.engine = engine;
    request.files = {{name, com}};
    request.program = name;
    // Only a run that hangs reaches this, however busy the machine.
    request.timeout_seconds = 60;
    return request;
}

// Each test runs on every engine: the native DOSBox and the WebAssembly DOSBox-X and DOSBox.
class DosboxRun : public ::testing::TestWithParam<dosbox::Engine> {
protected:
    dosbox::Request OneProgram(const std::string& name, const Bytes& com) const {
        return ::OneProgram(name, com, GetParam());
    }
};

#define SKIP_WITHOUT_DOSBOX()                                                            \
    do {                                                                                 \
        if (!dosbox::Available(GetParam()))                                              \
            GTEST_SKIP() << dosbox::EngineName(GetParam()) << " cannot run here";        \
    } while (0)

TEST_P(DosboxRun, CollectsOutputAndExitStatus) {
    SKIP_WITHOUT_DOSBOX();
    const auto start = std::chrono::steady_clock::now();
    const dosbox::Result result = dosbox::Run(OneProgram("hi.com", HI_COM));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("one run took %.2f s\n", seconds);
    EXPECT_EQ(result.output, ToBytes("HI\r\n")) << result.log;
    EXPECT_EQ(result.exit_status, 7) << result.log;
    EXPECT_FALSE(result.timed_out);
}

TEST_P(DosboxRun, PassesArgumentsByteForByte) {
    SKIP_WITHOUT_DOSBOX();
    // Blanks, quoted redirections, batch variables, host shell syntax and bytes above 0x7F; the
    // program is named like the shell's DIR command.
    const std::string args =
        "  two  blanks \"a > b | c < d\" %PATH% 100% %% ^&;=,/?* $(touch x) `id` 'q' \x80\xE9\xFF";
    dosbox::Request request = OneProgram("DIR.COM", TAIL_COM);
    request.args = args;
    const dosbox::Result result = dosbox::Run(request);
    EXPECT_EQ(result.output, ToBytes(" " + args)) << result.log;
    EXPECT_EQ(result.exit_status, 0) << result.log;
}

TEST_P(DosboxRun, ParallelRunsKeepTheirOwnStatus) {
    SKIP_WITHOUT_DOSBOX();
    const int statuses[] = {0, 1, 128, 255};
    dosbox::Result results[std::size(statuses)];
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(statuses); ++i) {
        threads.emplace_back(
            [&, i] { results[i] = dosbox::Run(OneProgram("S.COM", StatusCom(statuses[i]))); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < std::size(statuses); ++i) {
        EXPECT_EQ(results[i].exit_status, statuses[i]) << results[i].log;
        EXPECT_EQ(results[i].output, ToBytes(std::to_string(statuses[i]))) << results[i].log;
    }
}

TEST_P(DosboxRun, WaitsForThePictureThenPressesTheKey) {
    SKIP_WITHOUT_DOSBOX();
    // Default VGA palette: colour 1 is DAC (0, 0, 42), colour 2 is (0, 42, 0). DOSBox-X shows
    // mode 13h doubled both ways.
    const int scale = GetParam() == dosbox::Engine::DOSBOX_X ? 2 : 1;
    const dosbox::Image first = Filled(320 * scale, 200 * scale, 0, 0, Dac(42));
    const dosbox::Image second = Filled(320 * scale, 200 * scale, 0, Dac(42), 0);
    dosbox::Request request = OneProgram("PAINT.COM", PAINT_COM);
    // The second picture comes half a second after the first key, of emulated time, which
    // never runs ahead of real time: the runner waits for it however loaded the machine is.
    request.steps = {
        {.until = first, .key = "x"},
        {.until = second},
        {.screenshot = true, .key = "a"},
    };
    const dosbox::Result result = dosbox::Run(request);
    EXPECT_EQ(result.exit_status, 'a') << result.log;
    EXPECT_EQ(result.steps_done, 3u) << result.log;
    ASSERT_EQ(result.shots.size(), 3u) << result.log;
    EXPECT_TRUE(result.shots[0].matched);
    EXPECT_TRUE(result.shots[1].matched);
    EXPECT_GT(result.shots[1].at_seconds, result.shots[0].at_seconds + 0.4);
    EXPECT_EQ(result.shots[2].image, second) << "the screenshot before the key";
}

// The native DOSBox keeps the output so far; the WebAssembly engines keep none (DOSBox buffers
// the file until it is closed, and DOSBox-X's output comes from the screen after the program).
TEST_P(DosboxRun, TimeLimitKeepsTheOutputSoFar) {
    SKIP_WITHOUT_DOSBOX();
    dosbox::Request request = OneProgram("KEY.COM", KEY_COM);
    request.steps = {{.until = Filled(320, 200, 255, 255, 255)}};
    // The picture never comes, so the limit always ends the run; it also has to cover the
    // engine's start and the first screenshot, and booting DOSBox-X alone has taken 2.5 s on a
    // busy machine.
    request.timeout_seconds = 10;
    const dosbox::Result result = dosbox::Run(request);
    EXPECT_TRUE(result.timed_out);
    EXPECT_EQ(result.exit_status, -1);
    const bool native = GetParam() == dosbox::Engine::DOSBOX;
    EXPECT_EQ(result.output, native ? ToBytes("HI") : Bytes{}) << result.log;
    EXPECT_EQ(result.steps_done, 0u);
    ASSERT_EQ(result.shots.size(), 1u) << result.log;
    EXPECT_FALSE(result.shots[0].matched);
    // DOSBox-X draws text mode's characters 9 pixels wide, as a VGA does.
    EXPECT_EQ(result.shots[0].image.width, GetParam() == dosbox::Engine::DOSBOX_X ? 720 : 640)
        << "the text-mode window";
}

// A limit that runs out while Xvfb or DOSBox is still starting is a time limit like any other,
// not a failure to start them: on a busy machine any limit can end that early. (The WebAssembly
// engines count the limit from the engine's start.)
TEST(DosboxNativeRun, ALimitThatEndsBeforeTheProgramStartsIsATimeout) {
    if (!dosbox::Available()) GTEST_SKIP() << "dosbox cannot run here";
    dosbox::Request request = OneProgram("HI.COM", HI_COM);
    request.timeout_seconds = 0.001;
    const dosbox::Result result = dosbox::Run(request);
    EXPECT_TRUE(result.timed_out) << result.log;
    EXPECT_EQ(result.exit_status, -1) << result.log;
    EXPECT_EQ(result.output, Bytes{}) << result.log;
    EXPECT_EQ(result.steps_done, 0u) << result.log;
}

TEST_P(DosboxRun, CyclesSetTheEmulatedSpeed) {
    SKIP_WITHOUT_DOSBOX();
    for (int cycles : {2000, 200000}) {
        SCOPED_TRACE(cycles);
        dosbox::Request request = OneProgram("TICKS.COM", TICKS_COM);
        request.cycles = cycles;
        const dosbox::Result result = dosbox::Run(request);
        EXPECT_NEAR(result.exit_status, LOOP_CYCLES / cycles / MS_PER_TICK, 1.5) << result.log;
    }
}

TEST(DosboxRequest, RejectsRequestsDosCannotCarryOut) {
    struct Case {
        const char* what;
        std::function<void(dosbox::Request&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"redirection", [](auto& r) { r.args = "a > b"; }, "redirection"},
        {"pipe", [](auto& r) { r.args = "a | b"; }, "redirection"},
        {"open quote", [](auto& r) { r.args = "\"a > b"; }, "quote open"},
        {"long tail", [](auto& r) { r.args = std::string(126, 'x'); }, "125 bytes"},
        {"trailing blank", [](auto& r) { r.args = "a "; }, "blank"},
        {"control character", [](auto& r) { r.args = "a\rb"; }, "control character"},
        {"long name",
         [](auto& r) {
             r.files.push_back({"TOOLONGNAME.COM", {}});
         },
         "8.3"},
        {"blank in name",
         [](auto& r) {
             r.files.push_back({"A B.COM", {}});
         },
         "character"},
        {"device name",
         [](auto& r) {
             r.files.push_back({"con.txt", {}});
         },
         "device"},
        {"runner's file",
         [](auto& r) {
             r.files.push_back({"out.txt", {}});
         },
         "runner"},
        {"same name twice",
         [](auto& r) {
             r.files.push_back({"hi.com", {}});
         },
         "twice"},
        {"missing program", [](auto& r) { r.program = "NOPE.COM"; }, "not among the files"},
        {"not a program",
         [](auto& r) {
             r.files.push_back({"HI.TXT", {}});
             r.program = "HI.TXT";
         },
         ".COM or .EXE"},
        {"machine", [](auto& r) { r.machine = "vga"; }, "machine"},
        {"machine of another engine", [](auto& r) { r.machine = "mda"; }, "machine"},
        {"window of a WebAssembly engine",
         [](auto& r) {
             r.engine = dosbox::Engine::DOSBOX_X;
             r.visible = true;
         },
         "no window"},
        {"key", [](auto& r) { r.steps.push_back({.key = "a;b"}); }, "key name"},
        {"picture",
         [](auto& r) {
             r.steps.push_back({.until = dosbox::Image{2, 2, {}}});
         },
         "size"},
        {"time limit", [](auto& r) { r.timeout_seconds = 0; }, "time limit"},
        {"no cycles", [](auto& r) { r.cycles = 0; }, "cycles"},
        {"too many cycles", [](auto& r) { r.cycles = 1'000'001; }, "cycles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dosbox::Request request = OneProgram("HI.COM", HI_COM);
        c.change(request);
        try {
            dosbox::Run(request);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DosboxRun,
                         ::testing::Values(dosbox::Engine::DOSBOX, dosbox::Engine::DOSBOX_X,
                                           dosbox::Engine::DOSBOX_WASM),
                         [](const auto& info) {
                             std::string name = dosbox::EngineName(info.param);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
