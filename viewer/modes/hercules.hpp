// The Hercules card, programmed directly: its 720 x 348 graphics page and its return to text.
#pragma once

namespace picture {
struct ModeRow;
}
using picture::ModeRow;

// The set-up of the Hercules record: graphics allowed and entered, page 0 cleared. The line table
// and the geometry come from the mode row.
bool SetHerculesGraphics(const ModeRow& mode);
// Graphics locked out, 80 x 25 text registers, the text screen blank; BIOS mode 7 is left to
// the caller.
void RestoreHerculesText();
