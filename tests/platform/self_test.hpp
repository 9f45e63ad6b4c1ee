// The platform self-test: one program, built for DOS and for the host, that calls every function
// of platform/pc.hpp and prints what it saw.
#pragma once

#include <stdint.h>

namespace self_test {

// The picture that the self-test program carries in its load image, as the test builds it: one
// byte per pixel, raw rows, pixel values below COLOURS.
constexpr uint16_t PICTURE_WIDTH = 320;
constexpr uint16_t PICTURE_HEIGHT = 8;
constexpr uint8_t COLOURS = 8;

// What the program draws in mode 13h (320 x 200) before it waits for a key: the picture's rows
// at the top, a band of FILL_WORD from line FILL_LINE, and three single pixels on POKE_LINE.
constexpr uint16_t SCREEN_WIDTH = 320;
constexpr uint16_t FILL_LINE = 16;
constexpr uint16_t FILL_LINES = 8;
constexpr uint16_t FILL_WORD = 0x0302;  // pixels 2, 3, 2, 3, ...
constexpr uint16_t POKE_LINE = 30;
constexpr uint16_t POKE_BYTE_X = 10;
constexpr uint8_t POKE_BYTE = 4;
constexpr uint16_t POKE_WORD_X = 20;
constexpr uint16_t POKE_WORD = 0x0605;  // pixel 5, then pixel 6

// Runs the self-test on the machine it finds and ends through DOS with the character code of
// the key it read as the exit status.
extern "C" [[noreturn]] void PlatformSelfTestMain();

}  // namespace self_test
