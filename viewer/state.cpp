// The viewer's variables in the DOS build: one object in the load image, with its initial values.
#include "state.hpp"

constinit ViewerState viewer_state;
