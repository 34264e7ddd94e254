// Writes the carved streams of an image into a compound file the way the
// engine's stream rebuild does: WordDocument, then Data and 1Table if found.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "docengine/StreamCarver.h"

namespace testsupport {

bool WriteCarvedFile(ByteImage image, const CarvedStreams& streams, const std::filesystem::path& file);

// What each stream of that file must hold, by name.
std::map<std::string, std::vector<std::uint8_t>> CarvedStreamBytes(ByteImage image, const CarvedStreams& streams);

}  // namespace testsupport
