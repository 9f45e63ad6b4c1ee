// Test support: picture executables built around the real viewer stub, run on the simulated PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/pixel_layout.hpp"
#include "described_picture.hpp"
#include "format/executable.hpp"
#include "format/rows.hpp"
#include "pcsim/config.hpp"
#include "platform/host/run.hpp"
#include "viewer_stub_image.hpp"

namespace testing_support {

// A viewer text without its '$' terminator: what DOS writes of it.
inline std::string Text(const char* dollar_terminated) {
    std::string s(dollar_terminated);
    return s.substr(0, s.find('$'));
}

inline std::span<const uint8_t> Stub() { return {viewer_stub_image, viewer_stub_image_size}; }

// A picture executable whose pixels are all index 0.
inline std::vector<uint8_t> BlankPicture(int width, int height, int bits) {
    format::PictureDescription pic = Described(width, height, bits);
    std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 0);
    return format::BuildPictureExecutable(Stub(), pic, format::EncodeRows(pic, indices));
}

// The viewer's whole run on the file, keeping the screen as it first reads a key (its wait).
host::ViewerRun RunOnSim(const std::vector<uint8_t>& file, pcsim::MachineConfig config,
                         const std::string& tail);

// The exit status, or -1 when the run did not end through DOS.
inline int Status(const host::ViewerRun& run) {
    return run.Result().exit_status ? *run.Result().exit_status : -1;
}

inline const pcsim::Image* ScreenAtWait(const host::ViewerRun& run) {
    return run.Screen(host::CaptureMoment::FIRST_WAIT);
}

inline pcsim::MachineConfig Display(pcsim::DisplayKind kind) {
    pcsim::MachineConfig config;
    config.display = kind;
    return config;
}

}  // namespace testing_support
