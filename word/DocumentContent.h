// What a document the office has loaded holds, as the office counts it, and
// the start of its text: read from the office's model before the document
// is closed, so that a result is never loaded again only to be described.
#pragma once

#include <cstdint>
#include <string>

struct DocumentContent {
    // -1 where the office could not say.
    std::int64_t words = -1;
    std::int64_t characters = -1;
    std::int64_t paragraphs = -1;
    std::int64_t tables = -1;
    std::int64_t pictures = -1;
    // The first characters of the text, paragraphs ending in '\r' or '\n'.
    std::u16string text;
};
