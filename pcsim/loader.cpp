// The DOS program loader: MZ header, load image, program segment prefix.
#include "pcsim/loader.hpp"

#include <cstring>

namespace pcsim {

namespace {

uint16_t Word(std::span<const uint8_t> file, size_t at) {
    return static_cast<uint16_t>(file[at] | file[at + 1] << 8);
}

constexpr size_t MZ_HEADER_MIN = 0x1C;
constexpr uint16_t PSP_PARAGRAPHS = 0x10;
constexpr uint32_t TAIL_LENGTH_OFFSET = 0x80;
constexpr uint32_t TAIL_TEXT_OFFSET = 0x81;
constexpr uint32_t PSP_SIZE = 0x100;
// DOS copies the tail and its carriage return into the PSP and leaves the rest of the area as
// it was: here, what an earlier, longer command line left, with switches that only a reader
// that passes the length byte would find.
constexpr char LEFTOVER[] = "/VER ? /CGA /W09 ";

}  // namespace

LoadedProgram LoadProgram(Machine& machine, std::span<const uint8_t> file,
                          const std::string& tail) {
    if (tail.size() > MAX_TAIL_LENGTH)
        throw LoadError("the command tail has " + std::to_string(tail.size()) +
                        " characters; DOS takes at most 126");
    if (file.size() < MZ_HEADER_MIN || file[0] != 'M' || file[1] != 'Z')
        throw LoadError("not a DOS executable: no MZ header");
    uint16_t last_page = Word(file, 0x02);
    uint16_t pages = Word(file, 0x04);
    uint16_t relocations = Word(file, 0x06);
    uint16_t header_paragraphs = Word(file, 0x08);
    uint16_t min_extra = Word(file, 0x0A);
    size_t size = static_cast<size_t>(pages) * 512 - (last_page ? 512 - last_page : 0);
    size_t header_bytes = static_cast<size_t>(header_paragraphs) * 16;
    if (pages == 0 || size > file.size() || header_bytes > size)
        throw LoadError("the executable is shorter than its MZ header says");
    if (relocations != 0)
        throw LoadError("the executable has relocations, which this loader does not apply");

    size_t image_size = size - header_bytes;
    uint16_t load_segment = PSP_SEGMENT + PSP_PARAGRAPHS;
    uint32_t load_at = Machine::Physical(load_segment, 0);
    if (load_at + image_size + static_cast<size_t>(min_extra) * 16 > CONVENTIONAL_END)
        throw LoadError(
            "the program does not fit in conventional memory: " + std::to_string(image_size) +
            " bytes from address " + std::to_string(load_at));

    std::memcpy(machine.RamBytes(load_at, image_size), file.data() + header_bytes, image_size);

    uint8_t* psp = machine.RamBytes(Machine::Physical(PSP_SEGMENT, 0), PSP_SIZE);
    std::memset(psp, 0, PSP_SIZE);
    psp[0x00] = 0xCD;  // INT 20h
    psp[0x01] = 0x20;
    psp[0x02] = 0x00;  // first segment past the program's memory
    psp[0x03] = 0xA0;
    psp[TAIL_LENGTH_OFFSET] = static_cast<uint8_t>(tail.size());
    std::memcpy(psp + TAIL_TEXT_OFFSET, tail.data(), tail.size());
    psp[TAIL_TEXT_OFFSET + tail.size()] = 0x0D;
    for (uint32_t at = TAIL_TEXT_OFFSET + static_cast<uint32_t>(tail.size()) + 1, n = 0;
         at < PSP_SIZE; ++at, ++n)
        psp[at] = static_cast<uint8_t>(LEFTOVER[n % (sizeof LEFTOVER - 1)]);

    machine.psp_segment = PSP_SEGMENT;
    return LoadedProgram{PSP_SEGMENT, load_segment, Word(file, 0x0E)};
}

}  // namespace pcsim
