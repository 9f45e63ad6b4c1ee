// The host's entry into the viewer.
#include "platform/host_start.hpp"

#include "control/main.hpp"
#include "state.hpp"

void StartViewerOnHost() {
    viewer = ViewerState{};
    ViewerMain();
}
