// Recovered content written as a WordprocessingML package, for the office to
// take in with one call instead of typing it step by step: paragraphs with
// their line and page breaks and tabs, tables with each row's own cells,
// pictures inline at their anchors (the picture files as they are, shown at
// their natural size). The XML is written with libxml2's writer, the package
// with the engine's own ZIP writer (zlib).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "docengine/RecoveredContent.h"

namespace typed {

// How the typed text looks: the font typing sets on the insertion point,
// and how wide a picture or a table may be (the text's width).
struct TypedLook {
    std::u16string fontName = u"Times New Roman";
    std::int32_t fontPoints = 12;
    std::uint32_t wordColor = 0;  // Word's 0x00BBGGRR
    std::int64_t textWidthTwips = 9638;  // 17 cm, the width between A4's margins
};

// A stretch of the body: blocks [first, last). `more` says that further
// pieces follow: the package then ends with an empty paragraph, which the
// next piece's first paragraph joins when it is inserted behind it, taking
// that paragraph's properties: it breaks the page when `moreBreaksPage`
// (the next piece's first paragraph does).
struct Piece {
    std::size_t first = 0;
    std::size_t last = 0;
    bool more = false;
    bool moreBreaksPage = false;
};

// The next piece of the content to hand on: its first settled blocks, when
// they weigh at least `budget`, up to the last paragraph among them (a cut
// falls only before a paragraph, so a table is never cut); with `final`
// the whole body, whatever it weighs. Nothing when nothing is to go yet.
std::optional<Piece> NextPiece(const RecoveredContent& content, std::uint64_t budget, bool final);

// The document.xml of a piece (for its tests), and the package holding it
// with the pictures it names, written to file (which must not exist yet).
// A piece always starts with a paragraph: before a table at its start an
// empty one is written. Pictures whose header gives no size are left out,
// as the office refuses to place them.
std::string DocumentXml(const RecoveredContent& content, const Piece& piece, const TypedLook& look);
bool WritePackage(const std::filesystem::path& file, const RecoveredContent& content, const Piece& piece,
                  const TypedLook& look);

}  // namespace typed
