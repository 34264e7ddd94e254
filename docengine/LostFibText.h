// The text of a Word 97 document whose FIB is lost: its sector zeroed or
// overwritten, while the compound file's directory and allocation table
// still lead to WordDocument and the table stream. Nothing then says where
// the text lies or how the office should read it, but the table stream
// still holds the piece table, and the piece table leads to every
// character.
#pragma once

#include <string>

#include "docengine/ReadInt.h"

namespace wordfile {

// Every story's text as a person reads it (see TextAsRead), through the
// piece table found in the table stream that leads to the most text; empty
// when the file's directory names no WordDocument or no piece table is
// found, or when WordDocument starts with a FIB after all.
std::u16string LostFibText(ByteImage file);

}  // namespace wordfile
