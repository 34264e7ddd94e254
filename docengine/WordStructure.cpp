#include "docengine/WordStructure.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

constexpr std::array<std::uint8_t, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr std::uint64_t kMinorVersionOffset = 24;
constexpr std::uint64_t kSectorShiftOffset = 30;

constexpr std::uint32_t kWord97Csw = 14;
constexpr std::uint32_t kWord97Cslw = 22;
// The eight story counts, relative to the csw field: ccpText, ccpFtn,
// ccpHdd, a reserved slot, ccpAtn, ccpEdn, ccpTxbx, ccpHdrTxbx.
constexpr std::uint64_t kFirstCountFromCsw = 0x2C;
constexpr int kStoryCounts = 8;
constexpr int kCcpHddIndex = 2;

// The character Word places in the text where a drawn object is anchored.
constexpr std::uint32_t kDrawnObjectAnchor = 0x08;

std::optional<std::uint32_t> ReadLe16(ByteImage image, std::uint64_t offset)
{
    return ReadInt(image, offset, false, false);
}

std::optional<std::uint32_t> ReadLe32(ByteImage image, std::uint64_t offset)
{
    return ReadInt(image, offset, false, true);
}

// Looks for an anchor character among `chars` characters starting `first`
// characters into the text. Only the part that lies inside the image is
// read: the counts come from a damaged FIB and may point past its end.
bool StoryHasAnchor(ByteImage image, std::uint64_t first, std::uint64_t chars, bool byteChars)
{
    const std::uint64_t width = byteChars ? 1 : 2;
    const std::uint64_t textStart = TextStartSector(image) * wordfile::kSectorBytes;
    const std::uint64_t begin = textStart + first * width;
    if (begin >= image.size())
        return false;
    const std::uint64_t end = begin + std::min<std::uint64_t>(chars * width, image.size() - begin);
    for (std::uint64_t at = begin; at + width <= end; at += width) {
        const std::uint32_t value = byteChars ? image[at] : ReadLe16(image, at).value_or(0);
        if (value == kDrawnObjectAnchor)
            return true;
    }
    return false;
}

// Bytes of text for a character count; empty when they do not fit the
// 32-bit fields of WordHeaderInfo.
std::optional<std::uint32_t> TextBytes(std::uint64_t chars, bool byteChars)
{
    const std::uint64_t bytes = byteChars ? chars : chars * 2;
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(bytes);
}

}  // namespace

int CheckCompoundHeader(ByteImage image, WordHeaderInfo& header, DamagedFileInfo& fileInfo)
{
    if (!Fits(image, 0, kCompoundSignature.size())
        || !std::equal(kCompoundSignature.begin(), kCompoundSignature.end(), image.begin()))
        return 0;
    const auto minor = ReadLe16(image, kMinorVersionOffset);
    if (!minor || (*minor != 0x3E && *minor != 0x3B))
        return 0;
    const auto shift = ReadLe16(image, kSectorShiftOffset);
    if (!shift || (*shift != 9 && *shift != 6))
        return 0;
    header.minorVersion = static_cast<std::uint16_t>(*minor);
    fileInfo.sectorSize = static_cast<std::uint16_t>(1u << *shift);
    return 1;
}

int CheckFib(WordHeaderInfo& info, ByteImage image, std::uint64_t cswOffset, std::uint64_t cslwOffset,
             bool byteChars, DocEngineFlags& flags)
{
    const auto csw = ReadLe16(image, cswOffset);
    const auto cslw = ReadLe16(image, cslwOffset);
    if (!csw || !cslw || *csw != kWord97Csw || *cslw != kWord97Cslw)
        return 0;

    // The sum is kept in 64 bits: eight damaged 32-bit counts could wrap a
    // 32-bit sum back below the file size and pass the only sanity test.
    std::uint64_t sum = 0;
    std::uint64_t beforeHeaderStory = 0;
    for (int i = 0; i < kStoryCounts; ++i) {
        const auto count = ReadLe32(image, cswOffset + kFirstCountFromCsw + 4 * static_cast<std::uint64_t>(i));
        if (!count)
            return 0;
        if (i == kCcpHddIndex) {
            beforeHeaderStory = sum;
            if (*count != 0 && StoryHasAnchor(image, beforeHeaderStory, *count, byteChars))
                flags.hasHeaderPicture = true;
        }
        sum += *count;
        if (sum > image.size())
            return 0;
        if (i == 0) {
            const auto mainBytes = TextBytes(sum, byteChars);
            if (!mainBytes)
                return 0;
            info.mainTextBytes = *mainBytes;
        }
    }
    const auto allBytes = TextBytes(sum, byteChars);
    if (!allBytes)
        return 0;
    info.textBytes = *allBytes;
    return 1;
}

std::uint32_t TextStartSector(ByteImage image)
{
    constexpr std::uint64_t kProbe = wordfile::kTextSectorNear * wordfile::kSectorBytes;
    if (Fits(image, kProbe, 1) && image[kProbe] == 0)
        return wordfile::kTextSectorFar;
    return wordfile::kTextSectorNear;
}

bool ConfirmTextEnd(const WordHeaderInfo& info, ByteImage image, std::uint32_t textStartSector)
{
    constexpr std::uint64_t kSectorsBehind = 4;
    const std::uint64_t endSector = textStartSector + info.textBytes / wordfile::kSectorBytes;
    const std::uint64_t endByte = info.textBytes % wordfile::kSectorBytes;
    if ((endSector + kSectorsBehind) * wordfile::kSectorBytes + endByte >= image.size())
        return false;
    const auto tail = ReadInt(image, endSector * wordfile::kSectorBytes + endByte, true, true);
    return tail && (*tail == 0x0D000000 || *tail == 0x00000000);
}
