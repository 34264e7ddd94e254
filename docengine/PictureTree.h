// The pictures of a damaged document, as the text strategies bring them
// back. The references between picture anchors in the text and the picture
// records are not followed (they are part of what is damaged); anchors and
// records are paired by order instead: the n-th anchor of the text receives
// the picture record numbered n, when that record is a raster picture.
//
// The records found are kept in a small tree: a root "Root", under it a
// folder "Image", under the folder one node per accepted record named after
// its number and kind ("3.PNG"), in the order found. Picture files are
// written under those names into the "Image" folder of the private
// temporary folder, from where the word processor embeds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "docengine/ReadInt.h"
#include "platform/UniqueFd.h"

// One node of the picture tree. A node owns its first child and its next
// sibling; a long row of siblings is released one after the other, never by
// recursion, so a file with a great many records cannot exhaust the stack.
class CNode {
public:
    CNode() = default;
    explicit CNode(std::u16string nodeName) : name(std::move(nodeName)) {}
    virtual ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    std::uint64_t size = 0;          // picture bytes to write
    std::uint64_t startSector = 0;   // 512-byte sector of the file holding the first picture byte
    std::unique_ptr<CNode> nextSibling;
    std::unique_ptr<CNode> firstChild;
    std::u16string name;             // "Root", "Image" or the picture file name
    std::uint32_t dataOffset = 0;    // first picture byte within startSector
};

namespace pictures {

inline constexpr std::u16string_view kRootName = u"Root";
inline constexpr std::u16string_view kFolderName = u"Image";
// Bytes scanned at a time, and the largest piece of a picture file written
// with one call.
inline constexpr std::uint64_t kScanChunkBytes = 0x7E00;
inline constexpr std::uint64_t kWritePieceBytes = 0xA00000;

// The most picture records the folder holds. A record is accepted on a few
// bytes' evidence, so a crafted file of nothing but tiny records would
// otherwise make a node of every 30 bytes (memory several times the file's
// size); a document holds far fewer pictures than this, and pictures pair
// with the text's anchors in order, so the first ones are what counts. The
// nodes then take a few megabytes at most.
inline constexpr std::size_t kMostPictures = 1u << 16;

// Inserts a new folder node "Image" as root's first child and returns it.
CNode& AddFolder(CNode& root);

// Walks image from file offset startSector * 512 to its end, chunk by
// chunk, for picture records. Every record found takes the next number
// (++pictureCounter), also one that is then rejected, so numbers can have
// gaps; every accepted record becomes a node appended to folder. A record is
// accepted when its length lies inside the file, it is longer than its
// kind's header and its end looks like a picture's end: a PNG end chunk's
// CRC (AE 42 60 82) or a JPEG end marker (FF D9) as its last bytes, or four
// zero bytes after it. The walk ends once the folder holds kMostPictures
// nodes. False when running is cleared during the walk.
bool ScanPictureRecords(ByteImage image, std::uint64_t startSector, std::int32_t& pictureCounter, CNode& folder,
                        const std::atomic<std::int32_t>* running);

// The file offset of the first picture byte of node.
std::uint64_t DataStart(const CNode& node);

// The bytes node names, cut to what lies inside image.
ByteImage PictureBytes(ByteImage image, const CNode& node);

// The part of name before its last dot, compared with anchorCount written
// in decimal.
bool NameMatchesAnchor(std::u16string_view name, std::int32_t anchorCount);

// True for the kinds written but never placed: WMF, EMF, PIC and DIB.
bool IsMetafileName(std::u16string_view name);

// The "Image" folder of the private temporary folder. It is created on the
// first write (mode 0700) and used through a descriptor opened without
// following a symbolic link; files are created 0600, never through a link.
class PictureFolder {
public:
    explicit PictureFolder(std::filesystem::path path) : m_path(std::move(path)) {}

    const std::filesystem::path& Path() const { return m_path; }
    // Writes bytes as the file name in pieces of at most pieceBytes,
    // replacing an older file of that name. False when the file could not
    // be written completely; no partial file is left then.
    bool Write(std::u16string_view name, ByteImage bytes, std::uint64_t pieceBytes = kWritePieceBytes);

private:
    bool Open();

    std::filesystem::path m_path;
    platform::UniqueFd m_folder;
};

}  // namespace pictures
