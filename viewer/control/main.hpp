// The viewer's only entry point, called by the entry code.
#pragma once

extern "C" [[noreturn]] void ViewerMain();
