// The viewer's variables.
#include "state.hpp"

constinit ViewerState viewer;
