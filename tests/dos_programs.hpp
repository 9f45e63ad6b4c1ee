// DOS programs that are not picture executables, for the checks that must refuse them.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// A 46-byte program that writes "H" and ends: a 32-byte MZ header (2 paragraphs, where a
// picture executable has 4) and its code.
inline std::vector<uint8_t> HelloExe() {
    std::vector<uint8_t> file(32, 0);
    auto put_word = [&](size_t offset, uint16_t value) {
        file[offset] = static_cast<uint8_t>(value & 0xFF);
        file[offset + 1] = static_cast<uint8_t>(value >> 8);
    };
    file[0] = 'M';
    file[1] = 'Z';
    put_word(0x02, 46);      // bytes in the last page
    put_word(0x04, 1);       // pages
    put_word(0x08, 2);       // header paragraphs
    put_word(0x0A, 0x10);    // least extra paragraphs
    put_word(0x0C, 0xFFFF);  // most extra paragraphs
    put_word(0x10, 0x0100);  // SP
    put_word(0x18, 0x1C);    // relocation table offset
    // nop x 3; mov dl,'H'; mov ah,02h; int 21h; mov ax,4C00h; int 21h
    const std::vector<uint8_t> code = {0x90, 0x90, 0x90, 0xB2, 0x48, 0xB4, 0x02,
                                       0xCD, 0x21, 0xB8, 0x00, 0x4C, 0xCD, 0x21};
    file.insert(file.end(), code.begin(), code.end());
    return file;
}

}  // namespace testing_support
