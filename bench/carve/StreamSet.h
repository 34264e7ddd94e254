// The named byte ranges a benchmark run writes into one compound file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

struct NamedStream {
    std::u16string name;
    std::span<const std::uint8_t> bytes;
};

// Writes the streams with libgsf's compound-file writer, for comparison
// with our own; false on any failure.
bool WriteWithGsf(const std::filesystem::path& file, const std::vector<NamedStream>& streams);
