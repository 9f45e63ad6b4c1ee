// The viewer's variables.
#include "state.hpp"

constinit ViewerState viewer_state;

#ifndef VIEWER_DOS
ViewerState& Viewer() { return viewer_state; }
#endif
