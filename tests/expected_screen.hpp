// Expected screens: what each graphics mode of the viewer shows for a picture, by the adapters'
// rules.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "format/picture_description.hpp"
#include "pcsim/image.hpp"

namespace testing_support {

// The graphics modes the viewer draws in.
enum class ScreenMode {
    CGA_06,         // 640 x 200, 2 colours
    EGA_10,         // 640 x 350, 16 of 64 colours
    VGA_12,         // 640 x 480, 16 colours through the DAC
    VGA_13,         // 320 x 200, 256 colours
    SUPER_VGA_640,  // 640 x 480, 256 colours: the five chips' modes and VESA 101h
    HERCULES_720,   // 720 x 348, 2 colours, the Hercules card's graphics page
};

std::string ModeName(ScreenMode mode);

// The mode the viewer enters on a display, named as pcsim::ConfigForDisplay names it ("cga",
// "ega", "vga", "hercules", "paradise", "ati", "trident", "tseng", "oak", "et3000", "vesa"), for a
// picture of bits_per_pixel, when its switch forces that display.
ScreenMode ModeForDisplay(const std::string& display, int bits_per_pixel);

// The screen, at the mode's own resolution, once the viewer has drawn the stored rows of a
// picture with this header and palette: the pixels the rows hold (those past the width
// included) at the top left, cut at the screen's last line and at the line's end; the rest as
// the mode set left it, pixel value 0.
pcsim::Image ExpectedScreen(const format::PictureDescription& pic, std::span<const uint8_t> rows,
                            ScreenMode mode);

// The same for a whole picture executable.
pcsim::Image ExpectedScreen(std::span<const uint8_t> picture_executable, ScreenMode mode);

// Every line twice: mode 06h as DOSBox's window shows it on every machine, and as a VGA scans
// it out (640 x 400).
pcsim::Image DoubleLines(const pcsim::Image& image);

// The screen as the display (named as for ModeForDisplay) scans it out: a VGA-class display
// shows mode 06h with every line doubled; everything else is shown as it is.
pcsim::Image AsScannedBy(const std::string& display, ScreenMode mode, const pcsim::Image& screen);

// Empty when the screens are equal; else their sizes or how many pixels differ, with the
// first few differing pixels and both colours, for failure messages.
std::string Difference(const pcsim::Image& actual, const pcsim::Image& expected);

// For EXPECT_TRUE: success, or failure with the Difference.
inline ::testing::AssertionResult SameScreen(const pcsim::Image& actual,
                                             const pcsim::Image& expected) {
    const std::string difference = Difference(actual, expected);
    if (difference.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference;
}

}  // namespace testing_support
