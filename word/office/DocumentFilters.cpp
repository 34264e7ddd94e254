/*
 * Chooses the office filter for reading a file by its leading bytes: a ZIP header means Open XML.
 * A compound file is parsed by FindLiveDocument to tell Word 6, 95 or 97 apart, and other files
 * are judged by extension. Saving is chosen by extension alone, with Open XML as the default.
 */
#include "word/office/DocumentFilters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <vector>

#include "docengine/LiveDocument.h"

namespace office {

namespace {

std::string LowerExtension(const std::filesystem::path& file)
{
    auto ext = file.extension().string();
    std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The binary filter for a compound file: Word 6 or Word 95 when the file's
// own directory leads to a WordDocument stream headed by their FIB, else
// Word 97 (also for a file too damaged to tell).
std::string BinaryWordFilterFor(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file, because finding the live document needs its directory and streams.
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto live = wordfile::FindLiveDocument(bytes);
    if (!live || live->family != wordfile::FibFamily::Word6)
        return kWord97Filter;
    constexpr std::uint32_t kWord6NFib = 0x65;
    // Only this one nFib value selects the Word 6 filter; any other value, or one that cannot be
    // read, selects Word 95.
    const auto nFib = ReadInt(live->WordDocument(), 2, false, false);
    return nFib && *nFib == kWord6NFib ? kWord6Filter : kWord95Filter;
}

}  // namespace

std::string LoadFilterFor(const std::filesystem::path& file)
{
    std::array<unsigned char, 8> head{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(head.data()), head.size());
    // A file shorter than a signature reads fewer bytes, so neither check below can match and the
    // extension decides.
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    static constexpr std::array<unsigned char, 4> zip{'P', 'K', 3, 4};
    static constexpr std::array<unsigned char, 8> compound{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (got >= zip.size() && std::equal(zip.begin(), zip.end(), head.begin()))
        return kWord2007Filter;
    if (got >= compound.size() && std::equal(compound.begin(), compound.end(), head.begin()))
        return BinaryWordFilterFor(file);
    // The extension is lower-cased first, so "A.DOC" still maps to Word 97.
    const auto ext = LowerExtension(file);
    if (ext == ".docx")
        return kWord2007Filter;
    if (ext == ".doc")
        return kWord97Filter;
    // An empty name leaves detection to the office.
    return {};
}

std::string SaveFilterFor(const std::filesystem::path& file)
{
    const auto extension = LowerExtension(file);
    if (extension == ".doc")
        return kWord97Filter;
    if (extension == ".odt")
        return kOpenDocumentFilter;
    if (extension == ".pdf")
        return kPdfFilter;
    if (extension == ".txt")
        return kTextFilter;
    // Any other extension, including none, is saved as an Open XML package.
    return kWord2007Filter;
}

}  // namespace office
