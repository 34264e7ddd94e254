// The fake Word's Selection.InsertFile: the WordprocessingML a package
// holds, brought into a fake document the way typing it would: paragraphs
// typed (a page break before a paragraph as the 0x0C typing puts there),
// each table row added as a one-row table below the one before (which
// joins it) with its cells typed and left, pictures inserted from their
// media parts. The first paragraph joins the text at the insertion point
// and the last one ends there, as Word's InsertFile has it.
#pragma once

#include "fakes/FakeDocumentModel.h"

#include <filesystem>

namespace fakeword {

// False when the file is no package with a readable main part.
bool ReadPackageInto(FakeDocumentModel& model, const std::filesystem::path& file);

}  // namespace fakeword
