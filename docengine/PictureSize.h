// The natural size of a raster picture as its own header gives it: pixels
// and, where the file says, its resolution. Read for the pictures the text
// strategies place, which a document written for the office must give a
// size. Every read stays inside the bytes; a header that does not hold
// together gives nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "docengine/ReadInt.h"

namespace pictures {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Dots per inch across and down; 0 where the file does not say.
    double dpiX = 0;
    double dpiY = 0;
};

// PNG (IHDR, pHYs), JPEG (the first frame header, JFIF density) and TIFF
// (either byte order: width, length and resolution of the first image).
std::optional<PixelSize> ReadPixelSize(ByteImage picture);

// The size in English Metric Units (914,400 to the inch) the office shows
// the picture at: its resolution, or 96 dots per inch where it has none,
// scaled down (keeping its proportions) to at most maxWidth across.
struct ShownSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
ShownSize SizeShown(const PixelSize& size, std::int64_t maxWidth);

}  // namespace pictures
