// The Word objects the program drives, answering late-bound calls by member
// name: Application, Documents, Document, Selection, Font, InlineShapes,
// Tables, Shapes, Range and StoryRanges, all on one office application.
#pragma once

#include "word/Dispatch.h"

#include <memory>

namespace office {

class OfficeApplication;

// A new Word.Application object; its office starts at the first member that
// needs one.
DispatchPtr MakeApplicationObject(std::shared_ptr<OfficeApplication> application);

}  // namespace office
