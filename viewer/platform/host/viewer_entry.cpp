// The viewer's entry on the host, the counterpart of the DOS entry code: built with the viewer,
// so that the backend runs other programs without it.
#include "control/main.hpp"
#include "platform/host/run.hpp"

namespace host {

const RunResult& ViewerRun::Run() {
    return Run([] { ViewerMain(); });
}

}  // namespace host
