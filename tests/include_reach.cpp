// Compiled against one host library, with only the include folders that linking it brings: its
// own headers are in reach, the viewer's are not. The build fails here when a host library
// exports a folder that holds the viewer.
#if !__has_include(OWN_HEADER)
#error "the library's own headers are out of reach"
#endif
#if __has_include("viewer/state.hpp") || __has_include("state.hpp") || \
    __has_include("modes/displays.hpp") || __has_include("platform/pc.hpp")
#error "the viewer's headers are in reach"
#endif
