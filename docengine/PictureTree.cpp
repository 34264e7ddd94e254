#include "docengine/PictureTree.h"

#include "platform/WriteAll.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "docengine/PictureRecordSignatures.h"
#include "word/Utf16Text.h"

CNode::~CNode()
{
    // Each sibling is taken out of its predecessor before that one goes, so
    // no destructor ever reaches further than one node.
    std::unique_ptr<CNode> next = std::move(nextSibling);
    while (next)
        next = std::move(next->nextSibling);
}

namespace pictures {
namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint32_t kPngEndCrc = 0xAE426082;  // the CRC of a PNG's IEND chunk
constexpr std::uint32_t kJpegEnd = 0xFFD9;        // a JPEG's end-of-image marker
constexpr std::uint8_t kRecordTypeHigh = 0xF0;     // high byte of every picture record type

// Whether the record ending at file offset end ends like a picture. A check
// that would read outside the file does not match.
bool LooksLikePictureEnd(ByteImage image, std::uint64_t end)
{
    if (end >= 4 && ReadInt(image, end - 4, true, true) == kPngEndCrc)
        return true;
    if (ReadInt(image, end, true, true) == 0u)
        return true;
    return end >= 2 && ReadInt(image, end - 2, true, false) == kJpegEnd;
}

std::u16string PictureName(std::int32_t number, std::string_view extension)
{
    std::string name = std::to_string(static_cast<std::uint32_t>(number));
    name += '.';
    name += extension;
    return std::u16string(name.begin(), name.end());
}

std::unique_ptr<CNode> PictureNode(std::u16string name, std::uint64_t dataStart, std::uint64_t size)
{
    auto node = std::make_unique<CNode>(std::move(name));
    node->startSector = dataStart / kSector;
    node->dataOffset = static_cast<std::uint32_t>(dataStart % kSector);
    node->size = size;
    return node;
}

// Appends nodes at the end of a folder's children.
class ChildAppender {
public:
    explicit ChildAppender(CNode& folder) : m_link(&folder.firstChild)
    {
        while (*m_link) {
            m_link = &(*m_link)->nextSibling;
            ++m_count;
        }
    }
    void Append(std::unique_ptr<CNode> node)
    {
        *m_link = std::move(node);
        m_link = &(*m_link)->nextSibling;
        ++m_count;
    }
    std::size_t Count() const { return m_count; }

private:
    std::unique_ptr<CNode>* m_link;
    std::size_t m_count = 0;
};

std::u16string_view Stem(std::u16string_view name)
{
    const auto dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? name : name.substr(0, dot);
}

std::u16string_view Extension(std::u16string_view name)
{
    const auto dot = name.rfind(u'.');
    return dot == std::u16string_view::npos ? std::u16string_view() : name.substr(dot + 1);
}

}  // namespace

CNode& AddFolder(CNode& root)
{
    auto folder = std::make_unique<CNode>(std::u16string(kFolderName));
    folder->nextSibling = std::move(root.firstChild);
    root.firstChild = std::move(folder);
    return *root.firstChild;
}

bool ScanPictureRecords(ByteImage image, std::uint64_t startSector, std::int32_t& pictureCounter, CNode& folder,
                        const std::atomic<std::int32_t>* running)
{
    const std::uint64_t fileSize = image.size();
    ChildAppender pictures(folder);
    for (std::uint64_t sector = startSector;;) {
        if (running && running->load() == 0)
            return false;
        if (sector > fileSize / kSector || sector * kSector >= fileSize)
            break;
        const std::uint64_t chunkStart = sector * kSector;
        const std::uint64_t chunk = std::min(kScanChunkBytes, fileSize - chunkStart);
        for (std::uint64_t p = 0; p < chunk;) {
            const std::uint64_t at = chunkStart + p;
            // Every record type of a picture ends in the byte F0: most
            // positions are passed over on that one byte.
            if (at + 3 >= fileSize || image[at + 3] != kRecordTypeHigh) {
                ++p;
                continue;
            }
            const auto first = ReadInt(image, at, true, true);
            const auto kind = first ? wordfile::PictureRecordKindOf(*first) : std::nullopt;
            if (!kind) {
                ++p;
                continue;
            }
            if (pictureCounter < std::numeric_limits<std::int32_t>::max())
                ++pictureCounter;  // a rejected record uses up its number too
            const auto length = ReadInt(image, at + 4, false, true);
            if (!length || *length > fileSize) {
                p += 4;
                continue;
            }
            const std::uint64_t end = at + 8 + *length;
            if (*length > kind->headerBytes && LooksLikePictureEnd(image, end)) {
                if (pictures.Count() >= kMostPictures)
                    return true;  // what lies further is not kept: see kMostPictures
                pictures.Append(PictureNode(PictureName(pictureCounter, kind->extension), at + 8 + kind->headerBytes,
                                            *length - kind->headerBytes));
            }
            // Past a record that runs beyond the chunk the walk goes on
            // at the next chunk.
            p += 8 + static_cast<std::uint64_t>(*length);
        }
        // A chunk cut short by the end of the file was the last one: going
        // on from its last whole sector would count its tail's records twice.
        if (chunk < kScanChunkBytes)
            break;
        sector += chunk / kSector;
    }
    return true;
}

std::uint64_t DataStart(const CNode& node)
{
    return node.startSector * kSector + node.dataOffset;
}

ByteImage PictureBytes(ByteImage image, const CNode& node)
{
    if (node.startSector > image.size() / kSector)
        return {};
    const std::uint64_t start = DataStart(node);
    if (start >= image.size())
        return {};
    return image.subspan(start, std::min<std::uint64_t>(node.size, image.size() - start));
}

bool NameMatchesAnchor(std::u16string_view name, std::int32_t anchorCount)
{
    const std::string number = std::to_string(anchorCount);
    return Stem(name) == std::u16string(number.begin(), number.end());
}

bool IsMetafileName(std::u16string_view name)
{
    const std::u16string_view extension = Extension(name);
    return std::any_of(wordfile::kPictureRecordKinds.begin(), wordfile::kPictureRecordKinds.end(),
                       [&](const wordfile::PictureRecordKind& kind) {
                           return kind.metafileGroup
                                  && std::equal(extension.begin(), extension.end(), kind.extension.begin(),
                                                kind.extension.end());
                       });
}

bool PictureFolder::Open()
{
    if (m_folder)
        return true;
    if (m_path.empty())
        return false;
    if (::mkdir(m_path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    platform::UniqueFd folder(::open(m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return false;
    struct stat st{};
    if (::fstat(folder.Get(), &st) != 0 || st.st_uid != ::geteuid())
        return false;
    // The umask may have taken bits away, or an older folder may have more.
    if ((st.st_mode & 0777) != 0700 && ::fchmod(folder.Get(), 0700) != 0)
        return false;
    m_folder = std::move(folder);
    return true;
}

bool PictureFolder::Write(std::u16string_view name, ByteImage bytes, std::uint64_t pieceBytes)
{
    const std::string file = word::Utf8FromUtf16(name);
    if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos)
        return false;
    if (!Open())
        return false;
    platform::UniqueFd out(
        ::openat(m_folder.Get(), file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out)
        return false;
    bool ok = ::fchmod(out.Get(), 0600) == 0;
    pieceBytes = std::max<std::uint64_t>(pieceBytes, 1);
    while (ok && !bytes.empty()) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), pieceBytes));
        ok = platform::WriteAll(out.Get(), bytes.data(), piece);
        bytes = bytes.subspan(piece);
    }
    ok = ::close(out.Release()) == 0 && ok;
    if (!ok)
        ::unlinkat(m_folder.Get(), file.c_str(), 0);
    return ok;
}

}  // namespace pictures
