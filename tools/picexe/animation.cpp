// The animated GIF writer, on giflib, into memory so the file is written whole or not at all.
#include "animation.hpp"

#include <gif_lib.h>

#include <string>
#include <unordered_map>

#include "files.hpp"

namespace picexe {

namespace {

constexpr uint64_t NS_PER_HUNDREDTH = 10'000'000;
constexpr int MAX_DELAY = 0xFFFF;  // the GIF field is 16 bits

// Turns a giflib status into a ToolError. It reads the reason from gif, which must therefore still
// be open.
void Check(int status, GifFileType* gif, const char* what) {
    if (status == GIF_OK) return;
    throw ToolError(std::string("--animation: giflib failed to ") + what + ": " +
                    GifErrorString(gif->Error));
}

// giflib's output callback. UserData is the bytes_ pointer handed to EGifOpen, which stays valid
// because a GifAnimation cannot be copied or moved. Returning the full length reports success.
int Write(GifFileType* gif, const GifByteType* data, int length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    return length;
}

// Hundredths between the frame's start and end, each rounded on the clock, so that rounding
// does not add up over many frames.
int Delay(const host::Frame& frame) {
    // Two 15 ms frames in a row get delays 2 - 0 = 2 and 3 - 2 = 1, together the right 30 ms;
    // rounding each duration alone would give 2 + 2.
    const uint64_t start = (frame.start_ns + NS_PER_HUNDREDTH / 2) / NS_PER_HUNDREDTH;
    const uint64_t end =
        (frame.start_ns + frame.duration_ns + NS_PER_HUNDREDTH / 2) / NS_PER_HUNDREDTH;
    return end - start > MAX_DELAY ? MAX_DELAY : static_cast<int>(end - start);
}

uint32_t Key(const pcsim::Rgb& p) { return uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b; }

}  // namespace

struct GifAnimation::Encoder {
    GifFileType* gif = nullptr;
};

GifAnimation::GifAnimation() : encoder_(std::make_unique<Encoder>()) {}

GifAnimation::~GifAnimation() {
    // Closes an encoder that Finish did not take. Closing still writes through Write, which works
    // here because bytes_ is destroyed only after this body.
    if (encoder_->gif) EGifCloseFile(encoder_->gif, nullptr);
}

void GifAnimation::Add(const host::Frame& frame) {
    const pcsim::Image& screen = frame.screen;
    // The first frame opens the encoder, and its size becomes the size of the whole GIF.
    if (!encoder_->gif) {
        int error = 0;
        encoder_->gif = EGifOpen(&bytes_, Write, &error);
        if (!encoder_->gif)
            throw ToolError(std::string("--animation: giflib: ") + GifErrorString(error));
        // The version goes out with the screen descriptor, so it must be set first. The delays
        // need GIF89a, which brought in the graphics control extension.
        EGifSetGifVersion(encoder_->gif, true);
        Check(EGifPutScreenDesc(encoder_->gif, screen.width, screen.height, 8, 0, nullptr),
              encoder_->gif, "write the screen descriptor");
    }
    GifFileType* gif = encoder_->gif;

    // The frame's own colours, in the order they first appear.
    std::unordered_map<uint32_t, uint8_t> index_of;
    std::vector<GifColorType> colours;
    std::vector<GifPixelType> indices(screen.pixels.size());
    for (size_t i = 0; i < screen.pixels.size(); ++i) {
        const pcsim::Rgb& p = screen.pixels[i];
        auto [at, added] = index_of.try_emplace(Key(p), static_cast<uint8_t>(colours.size()));
        if (added) {
            // Tested before the colour is stored: the 256th gets index 255, and the 257th throws
            // before its index, wrapped to 0 by the cast, is used.
            if (colours.size() == 256)
                throw ToolError("--animation: a frame has more than 256 colours");
            colours.push_back({p.r, p.g, p.b});
        }
        indices[i] = at->second;
    }
    // A GIF colour table holds a power of two: 5 colours need 3 bits, so the table has 8 entries
    // and resize fills the last three with black.
    const int table_size = 1 << GifBitSize(static_cast<int>(colours.size()));
    colours.resize(static_cast<size_t>(table_size));
    ColorMapObject* map = GifMakeMapObject(table_size, colours.data());
    if (!map) throw ToolError("--animation: out of memory for a colour table");

    // The control block applies to the image that follows it, so it has to be written before the
    // image descriptor.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, Delay(frame), NO_TRANSPARENT_COLOR};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    int status = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof extension, extension);
    if (status == GIF_OK)
        status = EGifPutImageDesc(gif, 0, 0, screen.width, screen.height, false, map);
    // giflib keeps its own copy of the map. Freeing ours before the status is checked means a
    // throw does not leak it.
    GifFreeMapObject(map);
    Check(status, gif, "write a frame's header");
    for (int y = 0; y < screen.height; ++y)
        Check(EGifPutLine(
                  gif, indices.data() + static_cast<size_t>(y) * static_cast<size_t>(screen.width),
                  screen.width),
              gif, "write a frame's pixels");
    ++frames_;
}

std::vector<uint8_t> GifAnimation::Finish() {
    int error = 0;
    GifFileType* gif = encoder_->gif;
    // Cleared before closing, so that the destructor does not close the same encoder again, even
    // when this throws.
    encoder_->gif = nullptr;
    // Without any frame there is no encoder and this throws too. Closing writes the GIF's trailer
    // into bytes_, so the bytes are complete only after it.
    if (!gif || EGifCloseFile(gif, &error) != GIF_OK)
        throw ToolError(std::string("--animation: giflib failed to finish the file") +
                        (gif ? std::string(": ") + GifErrorString(error) : ""));
    return std::move(bytes_);
}

}  // namespace picexe
