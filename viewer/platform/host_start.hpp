// How the host starts the viewer: the counterpart of the DOS entry code.
#pragma once

// Gives the viewer a fresh set of variables and runs its main sequence on the current
// simulated machine. Leaves by the machine's terminate, never by returning.
void StartViewerOnHost();
