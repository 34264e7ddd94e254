#include "word/office/DocumentFilters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace office {

namespace {

std::string LowerExtension(const std::filesystem::path& file)
{
    auto ext = file.extension().string();
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

}  // namespace

std::string LoadFilterFor(const std::filesystem::path& file)
{
    std::array<unsigned char, 8> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    static constexpr std::array<unsigned char, 4> zip{'P', 'K', 3, 4};
    static constexpr std::array<unsigned char, 8> compound{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got >= zip.size() && std::equal(zip.begin(), zip.end(), head.begin()))
        return kWord2007Filter;
    if (got >= compound.size() && std::equal(compound.begin(), compound.end(), head.begin()))
        return kWord97Filter;
    const auto ext = LowerExtension(file);
    if (ext == ".docx")
        return kWord2007Filter;
    if (ext == ".doc")
        return kWord97Filter;
    return {};
}

std::string SaveFilterFor(const std::filesystem::path& file)
{
    return LowerExtension(file) == ".doc" ? kWord97Filter : kWord2007Filter;
}

}  // namespace office
