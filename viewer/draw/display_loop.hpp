// The display loop: every picture row that fits, top to bottom, into its screen line.
#pragma once

#include <stdint.h>

void DrawPicture();
