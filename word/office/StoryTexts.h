// The text of each of a Writer document's stories, read the way Word's
// StoryRanges give them: the body with its tables, the notes, the
// comments, the text frames with the text of drawn shapes, and the headers
// and footers of every page style. Runs inside an office call.
#pragma once

#include <string>

#include <com/sun/star/text/XTextDocument.hpp>

#include "word/DocumentContent.h"

namespace office {

// Stories of several parts (every footnote, every frame) are joined with a
// paragraph mark between them. Empty for a story the document lacks.
std::u16string StoryText(const css::uno::Reference<css::text::XTextDocument>& model, StoryKind kind);

}  // namespace office
