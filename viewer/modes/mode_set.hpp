// Enters the graphics mode of the chosen display, and leaves it at the end.
#pragma once

// False, with nothing changed, when the display cannot show the picture's pixel format.
bool SetGraphicsMode();
