// Reads the DOS command tail into the viewer's options and the forced display.
#pragma once

// Ends the process itself, with status 0, for "/VER" and a lone "?".
void ParseCommandLine();
