// Fuzz target: picexe info's reading and checking of a picture executable, on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "format/error.hpp"
#include "format/executable.hpp"
#include "viewer_stub_image.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    const std::optional<std::string> problem = format::CheckPictureExecutable(file);
    // The checker and the reader must agree on every file.
    bool read = false;
    try {
        format::ReadPictureExecutable(file);
        read = true;
    } catch (const format::Error&) {}
    if (read == problem.has_value()) std::abort();
    format::CompareViewer(file, std::span(viewer_stub_image, viewer_stub_image_size));
    return 0;
}
