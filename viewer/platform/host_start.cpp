// The host's entry into the Viewer().
#include "platform/host_start.hpp"

#include "control/main.hpp"
#include "state.hpp"

void StartViewerOnHost() {
    Viewer() = ViewerState{};
    ViewerMain();
}
