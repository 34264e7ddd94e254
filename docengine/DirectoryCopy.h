// Carries a damaged compound file's storages and streams into a fresh one as
// they are, for every entry the directory still names and whose chain holds:
// embedded objects (ObjectPool), custom XML (MsoDataStore), the summary
// information and the rest travel with the Word streams, so the office shows
// what the original showed.
#pragma once

#include <initializer_list>
#include <string_view>

#include "docengine/CompoundDirectory.h"
#include "docengine/CompoundFileWriter.h"

// Copies the tree under the directory's root into `writer`. A stream whose
// chain does not check out is left out; false when one of the streams in
// `required` (names under the root) is left out or a write fails.
bool CopyDirectoryInto(cfb::CompoundFileWriter& writer, const cfbread::CompoundDirectory& directory,
                       ByteImage image, std::initializer_list<std::u16string_view> required);
