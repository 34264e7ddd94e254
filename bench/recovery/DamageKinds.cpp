#include "DamageKinds.h"

#include "docxengine/InflateSalvage.h"
#include "docxengine/MinimalDocument.h"
#include "docxengine/XmlRepair.h"
#include "word/Utf16Text.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace recoverybench {

namespace {

using namespace docrecoverytest;

bool Intact(Bytes&) { return true; }

bool CutAt(Bytes& file, std::size_t percent)
{
    file.resize(file.size() * percent / 100);
    return !file.empty();
}

std::size_t U16(const Bytes& file, std::size_t at)
{
    return at + 2 <= file.size() ? static_cast<std::size_t>(file[at] | (file[at + 1] << 8)) : 0;
}

std::size_t U32(const Bytes& file, std::size_t at) { return U16(file, at) | (U16(file, at + 2) << 16); }

// Where the main part's deflated data lies, read from the intact package's
// central directory.
struct MainPart {
    std::size_t dataStart = 0;
    std::size_t compressed = 0;
    bool deflated = false;
};

std::optional<MainPart> FindMainPart(const Bytes& file)
{
    constexpr std::string_view kName = "word/document.xml";
    for (std::size_t at = 0; at + 46 + kName.size() <= file.size(); ++at) {
        if (file[at] != 'P' || file[at + 1] != 'K' || file[at + 2] != 1 || file[at + 3] != 2)
            continue;
        const auto name = std::string_view(reinterpret_cast<const char*>(file.data()) + at + 46, kName.size());
        if (U16(file, at + 28) != kName.size() || name != kName)
            continue;
        const std::size_t header = U32(file, at + 42);
        if (header + 30 > file.size())
            return std::nullopt;
        MainPart part;
        part.dataStart = header + 30 + U16(file, header + 26) + U16(file, header + 28);
        part.compressed = U32(file, at + 20);
        part.deflated = U16(file, at + 10) == 8;
        if (part.dataStart + part.compressed > file.size())
            return std::nullopt;
        return part;
    }
    return std::nullopt;
}

bool CutInMainPart(Bytes& file)
{
    const auto part = FindMainPart(file);
    if (!part || part->compressed < 64)
        return false;
    file.resize(part->dataStart + part->compressed / 2);
    return true;
}

// Three bytes of the main part's deflated data changed, at a quarter, half
// and three quarters of it, with the entry's CRC-32 left as it was: the
// part may still inflate to its end and parse, and only its checksum tells
// that it is not what was written.
bool ChangeDeflatedBytes(Bytes& file)
{
    const auto part = FindMainPart(file);
    if (!part || !part->deflated || part->compressed < 64)
        return false;
    for (std::size_t k = 1; k <= 3; ++k)
        file[part->dataStart + part->compressed * k / 4] ^= 0x5A;
    return true;
}

// The package's own directory, where its end record places it: the first
// "PK 01 02" in the file may belong to a package stored inside this one.
bool DropDirectory(Bytes& file)
{
    if (file.size() < 22)
        return false;
    for (std::size_t at = file.size() - 22;; --at) {
        if (file[at] == 'P' && file[at + 1] == 'K' && file[at + 2] == 5 && file[at + 3] == 6) {
            const std::size_t directory = U32(file, at + 16);
            if (directory == 0 || directory >= file.size())
                return false;
            file.resize(directory);
            return true;
        }
        if (at == 0)
            return false;
    }
}

bool ZeroBlocks(Bytes& file)
{
    if (file.size() < 16 * 4096)
        return false;
    // Three whole 4 KiB blocks, as a failing medium returns them, at a
    // quarter, half and three quarters of the file.
    for (std::size_t k = 1; k <= 3; ++k) {
        const std::size_t at = file.size() * k / 4 / 4096 * 4096;
        std::fill_n(file.begin() + static_cast<std::ptrdiff_t>(at), 4096, 0);
    }
    return true;
}

bool FlipBytes(Bytes& file)
{
    std::uint32_t state = 1215;
    for (int i = 0; i < 32 && !file.empty(); ++i) {
        state = state * 1664525u + 1013904223u;
        file[state % file.size()] ^= 0x5A;
    }
    return !file.empty();
}

bool ForeignBytesInFront(Bytes& file)
{
    const std::string header =
        "From: sender@example.org\r\nSubject: report\r\nContent-Type: application/octet-stream\r\n\r\n";
    Bytes front;
    while (front.size() < 4096)
        front.insert(front.end(), header.begin(), header.end());
    file.insert(file.begin(), front.begin(), front.end());
    return true;
}

// A dozen bytes flipped behind the first eight sectors (header, FIB and the
// start of the text stay as they were).
bool FlipBytesAfterFirstSectors(Bytes& file)
{
    constexpr std::size_t kSpared = 8 * 512;
    if (file.size() <= kSpared)
        return false;
    std::uint32_t state = 1215;
    for (int i = 0; i < 12; ++i) {
        state = state * 1664525u + 1013904223u;
        file[kSpared + state % (file.size() - kSpared)] ^= 0x5A;
    }
    return true;
}

// The loop in the middle of WordDocument's chain: a chain of two sectors or
// fewer has no middle apart from its first sector.
bool LoopMiddleOfChain(Bytes& file)
{
    const std::size_t length = StreamSectors(file, u"WordDocument").size();
    return length >= 3 && LoopWordDocumentChain(file, length / 2);
}

}  // namespace

std::vector<Damage> DocDamages()
{
    return {{"intact", Intact},
            {"header-destroyed", DestroyHeader},
            {"fat-zeroed", WipeFat},
            {"directory-zeroed", WipeDirectory},
            {"table-destroyed", DestroyTableStream},
            {"cut-90", [](Bytes& f) { return CutAt(f, 90); }},
            {"cut-70", [](Bytes& f) { return CutAt(f, 70); }},
            {"blocks-zeroed", ZeroBlocksInWordDocument},
            {"flipped-after", FlipBytesAfterFirstSectors},
            {"fat-loop-first", [](Bytes& f) { return LoopWordDocumentChain(f, 0); }},
            {"fat-loop-middle", LoopMiddleOfChain},
            {"clx-length-bit", FlipPieceTableLength}};
}

std::vector<Damage> DocxDamages()
{
    return {{"intact", Intact},
            {"cut-95", [](Bytes& f) { return CutAt(f, 95); }},
            {"cut-75", [](Bytes& f) { return CutAt(f, 75); }},
            {"cut-50", [](Bytes& f) { return CutAt(f, 50); }},
            {"cut-in-main-part", CutInMainPart},
            {"directory-removed", DropDirectory},
            {"blocks-zeroed", ZeroBlocks},
            {"bytes-flipped", FlipBytes},
            {"bytes-in-front", ForeignBytesInFront},
            {"crc-kept-3-bytes", ChangeDeflatedBytes}};
}

std::u16string TextBeforeMainPartCut(const Bytes& package)
{
    const auto part = FindMainPart(package);
    if (!part)
        return {};
    const auto prefix =
        docx::SalvageDeflated(std::span<const std::uint8_t>(package.data() + part->dataStart, part->compressed / 2),
                              64 << 20);
    const auto repaired = docx::RepairXml(prefix.bytes);
    std::string text;
    if (repaired)
        for (const auto& paragraph : docx::ParagraphTexts(*repaired))
            text += paragraph + "\n";
    return word::Utf16FromUtf8(text);
}

}  // namespace recoverybench
