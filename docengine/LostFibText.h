// The text of a Word 97 document whose FIB is lost: its sector zeroed or
// overwritten, while the compound file's directory and allocation table
// still lead to WordDocument and the table streams. Nothing then says where
// the text lies or how the office should read it, but the table stream
// still holds the piece table, and the piece table leads to every
// character.
#pragma once

#include <string>
#include <vector>

#include "docengine/ReadInt.h"

namespace wordfile {

// Every story's text as a person reads it (see TextAsRead), through the
// piece table found in any of `tables` that reaches farthest into
// wordDocument (see PiecesReach); empty when none is found.
std::u16string FoundPieceTableText(ByteImage wordDocument, const std::vector<ByteImage>& tables);

// FoundPieceTableText for the WordDocument and table streams the file's
// directory names, where WordDocument no longer starts with a FIB; empty
// when it does, or when the directory names no WordDocument.
std::u16string LostFibText(ByteImage file);

}  // namespace wordfile
