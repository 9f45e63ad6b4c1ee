// The one interface between the viewer and the PC: DOS, BIOS, I/O ports, memory, interrupts.
//
// Two backends implement it, chosen at build time. The DOS build (VIEWER_DOS defined) gets
// inline real-mode implementations from platform/dos/pc_dos.hpp; the host build gets the
// definitions from platform/host/, which act on the machine of the current run.
//
// Pointers that the viewer passes (texts, buffers) are near pointers into its own segment on
// DOS and ordinary pointers on the host. Memory outside the viewer's own variables is reached
// only through the far accessors, by segment and offset.
#pragma once

#include <stdint.h>

#ifdef VIEWER_DOS
#define PC_API inline
#else
#define PC_API
#endif

namespace pc {

using Segment = uint16_t;

// An I/O port number. A distinct type so that a port and a value cannot be swapped.
enum class Port : uint16_t {};
constexpr Port PortAt(uint16_t number) { return static_cast<Port>(number); }
constexpr uint16_t Number(Port port) { return static_cast<uint16_t>(port); }
constexpr Port Next(Port port) { return static_cast<Port>(static_cast<uint16_t>(port) + 1); }

// A real-mode far address.
struct FarPtr {
    uint16_t offset;
    Segment segment;
};

// ---- DOS (interrupt 21h) -------------------------------------------------------------

// Function 09h: writes text up to its '$' terminator to standard output.
PC_API void DosWriteText(const char* text);
// Function 4Ch: ends the process with the given return code. Never returns.
[[noreturn]] PC_API void DosExit(uint8_t status);
// Function 62h: segment of the program segment prefix.
PC_API Segment DosGetPsp();
// Functions 35h and 25h: read and replace an interrupt vector.
PC_API FarPtr DosGetVector(uint8_t vector);
PC_API void DosSetVector(uint8_t vector, FarPtr handler);

// ---- Video BIOS (interrupt 10h) ------------------------------------------------------

PC_API void BiosSetMode(uint8_t mode);  // function 00h
PC_API uint8_t BiosGetMode();           // function 0Fh, AL
// Function 1Bh, implementation type 0, into a 64-byte buffer. Returns AL: 0x1B when supported.
PC_API uint8_t BiosStateInfo(uint8_t* buffer64);
// Function 12h, BL = 10h (EGA information). Returns BL: an EGA or VGA BIOS replaces the 10h
// with its memory size (0 to 3); a CGA or MDA BIOS knows no function 12h and leaves it.
PC_API uint8_t BiosEgaInformation();
PC_API void BiosSetPaletteRegister(uint8_t reg, uint8_t value);                         // 1000h
PC_API void BiosSetDacRegister(uint8_t reg, uint8_t red, uint8_t green, uint8_t blue);  // 1010h

// ---- VESA BIOS Extension (interrupt 10h, AH = 4Fh) -----------------------------------

// Each returns the status word in AX (0x004F: supported and successful).
PC_API uint16_t VbeControllerInfo(uint8_t* buffer256);            // 4F00h
PC_API uint16_t VbeModeInfo(uint16_t mode, uint8_t* buffer256);   // 4F01h
PC_API uint16_t VbeSetMode(uint16_t mode);                        // 4F02h
PC_API uint16_t VbeSetWindow(uint8_t window, uint16_t position);  // 4F05h, BH = 0
// The mode's window function, reached by a far call with the registers of 4F05h.
PC_API void VbeCallWindowFunction(FarPtr function, uint8_t window, uint16_t position);

// ---- Keyboard (interrupt 16h) and timer (interrupt 1Ah) ------------------------------

// Function 00h: waits for a key and removes it. Scan code in the high byte, character low.
PC_API uint16_t BiosReadKey();
// Function 01h: the key that waits (as function 00h gives it), which stays in the buffer, or
// NO_KEY when none waits.
constexpr int32_t NO_KEY = -1;
PC_API int32_t BiosPeekKey();
// Interrupt 1Ah function 00h: timer ticks since midnight (CX:DX).
PC_API uint32_t BiosTicks();

// ---- I/O ports -----------------------------------------------------------------------

PC_API uint8_t InB(Port port);
PC_API uint16_t InW(Port port);
PC_API void OutB(Port port, uint8_t value);
// One 16-bit write: the low byte reaches port, the high byte port + 1.
PC_API void OutW(Port port, uint16_t value);
// Entries 0 to count - 1 (count 1 to 256) of a palette of red, green, blue bytes, each entry
// as its number to `index_port` and then its three bytes, each shifted right by 2, to the port
// after it.
PC_API void WriteDacEntries(const uint8_t* palette, uint16_t count, Port index_port);
// A short pause between port accesses that some adapters need.
PC_API void IoDelay();

// ---- Interrupts ----------------------------------------------------------------------

PC_API void DisableInterrupts();
PC_API void EnableInterrupts();

// The address for vector 1Ch at which every timer tick runs tick() as its interrupt handler:
// on DOS an assembly stub that keeps the interrupted code's state around the call (see
// platform/dos/timer_tick.S for what tick() may do there), on the host a stand-in that the
// simulated PC runs when it raises a tick. A program has one such handler: on DOS a second call
// puts another body behind the same address.
PC_API FarPtr TimerTickHandler(void (*tick)());

// Called on every pass of a busy-wait loop. Nothing on DOS; on the host it lets simulated
// time pass, so that timer ticks and keys arrive.
PC_API void Spin();

// ---- Far memory ----------------------------------------------------------------------

PC_API uint8_t PeekB(Segment segment, uint16_t offset);
PC_API uint16_t PeekW(Segment segment, uint16_t offset);
PC_API void PokeB(Segment segment, uint16_t offset, uint8_t value);
PC_API void PokeW(Segment segment, uint16_t offset, uint16_t value);
// Copies count bytes in ascending order. Neither range may pass the end of its segment.
PC_API void CopyFar(Segment to_segment, uint16_t to_offset, Segment from_segment,
                    uint16_t from_offset, uint16_t count);
// Copies `rows` (at least 1) rows of `units` (0 to 7) units each, unit_length source bytes a
// unit, from `from` upwards: the first count bytes of each unit of row r go to `to` + r *
// line_step, as CopyFar copies them. Before unit p it writes `index` to `port` and 1 << p to the
// port after it, the register that lets unit p through to bit plane p alone; after each row,
// `index` and 0x0F, all four planes. Returns the source offset past the last unit.
PC_API uint16_t CopyPlanesFar(FarPtr to, FarPtr from, uint16_t count, uint16_t unit_length,
                              uint8_t units, uint16_t rows, uint16_t line_step, Port port,
                              uint8_t index);
// Stores word into count consecutive words, upwards from offset.
PC_API void FillWords(Segment segment, uint16_t offset, uint16_t word, uint16_t count);

// What DecodeRunsFar did: the source bytes it read and the bytes its elements produced.
struct RunsDecoded {
    uint16_t consumed;
    uint16_t produced;
};
// Decodes run-length coded elements (contract/run_length.hpp) from `from` upwards: reads one
// element, and more while fewer than length bytes have been produced. Of the bytes produced,
// the first store (at most length) go to `to` in ascending order; the rest are dropped.
// Counts are unsigned. The bytes stored may not pass the end of their segment. 0xC0, which would
// be a run of no copies, is a literal: every element produces a byte, so every unit ends by its
// length, whatever its bytes, and no element costs a check of its own.
PC_API RunsDecoded DecodeRunsFar(FarPtr to, FarPtr from, uint16_t store, uint16_t length);

// ---- The viewer's own load image -----------------------------------------------------

// The segment that DOS loaded the load image at; the viewer's code segment.
PC_API Segment CodeSegment();
// The header area at image offset 3 and the 768-byte picture palette at image offset 0x36.
PC_API uint8_t* HeaderArea();
PC_API const uint8_t* PicturePalette();
// Image offset just past the viewer's code and data. The host takes it from the file's MZ stack
// segment, so rounded up to 16, as the picture-data offset rounds it anyway.
PC_API uint16_t ViewerEnd();

}  // namespace pc

#ifdef VIEWER_DOS
#include "dos/pc_dos.hpp"
#endif
