#include "docengine/LiveDocument.h"

namespace wordfile {
namespace {

constexpr std::uint32_t kWord97Magic = 0xA5EC;
constexpr std::uint32_t kWord6Magic = 0xA5DC;
// Word 97 writes nFib 0xC1 and later versions keep it (nFibNew carries the
// rest); a few files in the wild hold values around it.
constexpr std::uint32_t kWord97NFibMin = 0xC0, kWord97NFibMax = 0x112;
// Word 6 writes 0x65, Word 95 0x68; betas lie between and a little beyond.
constexpr std::uint32_t kWord6NFibMin = 0x65, kWord6NFibMax = 0x69;
constexpr std::uint64_t kFlagsOffset = 0x0A;
constexpr std::uint32_t kWhichTableBit = 0x0200;
constexpr std::size_t kSector = 512;

void AppendPadded(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize((out.size() + kSector - 1) / kSector * kSector, 0);
}

}  // namespace

std::optional<FibFamily> FibFamilyOf(ByteImage fib)
{
    const auto magic = ReadInt(fib, 0, false, false);
    const auto nFib = ReadInt(fib, 2, false, false);
    if (!magic || !nFib)
        return std::nullopt;
    if (*magic == kWord97Magic && *nFib >= kWord97NFibMin && *nFib <= kWord97NFibMax)
        return FibFamily::Word97;
    if (*magic == kWord6Magic && *nFib >= kWord6NFibMin && *nFib <= kWord6NFibMax)
        return FibFamily::Word6;
    return std::nullopt;
}

std::optional<LiveDocument> FindLiveDocument(ByteImage image)
{
    auto directory = cfbread::ReadCompoundDirectory(image);
    if (!directory)
        return std::nullopt;
    const auto entry = cfbread::FindChild(*directory, 0, u"WordDocument");
    if (!entry)
        return std::nullopt;
    const auto wordDocument = cfbread::ReadStream(*directory, image, *entry);
    if (!wordDocument)
        return std::nullopt;
    const auto family = FibFamilyOf(*wordDocument);
    if (!family)
        return std::nullopt;

    LiveDocument live;
    live.wordDocumentEntry = *entry;
    live.family = *family;
    const std::vector<std::uint8_t> firstSector(image.begin(), image.begin() + kSector);
    AppendPadded(live.layout, firstSector);
    AppendPadded(live.layout, *wordDocument);
    live.wordDocumentBytes = wordDocument->size();
    if (const auto data = cfbread::FindChild(*directory, 0, u"Data"))
        if (const auto bytes = cfbread::ReadStream(*directory, image, *data))
            AppendPadded(live.layout, *bytes);
    if (*family == FibFamily::Word97) {
        const auto flags = ReadInt(*wordDocument, kFlagsOffset, false, false).value_or(0);
        const auto name = (flags & kWhichTableBit) ? u"1Table" : u"0Table";
        if (const auto table = cfbread::FindChild(*directory, 0, name))
            if (const auto bytes = cfbread::ReadStream(*directory, image, *table)) {
                live.tableOffset = live.layout.size();
                live.tableBytes = bytes->size();
                AppendPadded(live.layout, *bytes);
                live.tableFound = true;
            }
    }
    live.directory = std::move(*directory);
    return live;
}

}  // namespace wordfile
