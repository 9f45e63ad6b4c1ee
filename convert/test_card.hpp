// Generated test cards: pictures that show where every screen line and every bank boundary falls.
#pragma once

#include "convert/indexed_picture.hpp"

namespace convert {

// A width x height card for bits_per_pixel 1, 2, 3, 4 or 8. Throws Error for other depths or
// sizes outside 1..32767.
IndexedPicture MakeTestCard(int width, int height, int bits_per_pixel);

}  // namespace convert
