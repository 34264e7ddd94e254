// Synthetic damaged files of a chosen size for the scaling benchmark: a
// shape is one pattern repeated to the size asked for. Some shapes are what
// a damaged file ordinarily holds (text, entries of a package), the others
// the worst cases for a scan: every position a signature, a cell mark, a
// picture anchor or a record header that must be examined and refused.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace scaling {

using Bytes = std::vector<std::uint8_t>;

struct Shape {
    std::string name;
    Bytes pattern;  // repeated to the body's size
};

// Bodies of a binary Word document's text region.
std::vector<Shape> DocShapes();
// Whole damaged packages.
std::vector<Shape> PackageShapes();

// The pattern repeated (and cut) to size bytes.
Bytes Repeat(const Bytes& pattern, std::size_t size);

// A binary Word document around body: the compound header, a FIB whose
// main text count is textChars, and body from sector 3 on. With
// byteText the count is the body's length and the text end that the 8-bit
// strategy looks for follows the body, so that strategy runs; otherwise the
// count is 0, the end check fails at the body's first bytes and the
// sector-by-sector strategy runs.
Bytes DocImage(const Bytes& body, bool byteText);

}  // namespace scaling
