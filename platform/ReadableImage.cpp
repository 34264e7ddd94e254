#include "platform/ReadableImage.h"

#include "platform/FileMapping.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <vector>

#include <sys/mman.h>

namespace platform {

namespace {

// Pieces of the first read; large enough that the extra pass costs little
// more than the page-cache fill the mapping would have needed anyway.
constexpr std::size_t kCheckPiece = std::size_t{1} << 20;
// The page cache fills and fails a whole page at a time, so a smaller retry
// could not save any byte more.
constexpr std::size_t kRetryBlock = 4096;

enum class ReadEnd { Complete, Refused, EndOfFile };

struct ReadOutcome {
    std::size_t bytes = 0;  // read before the end
    ReadEnd end = ReadEnd::Complete;
};

// Reads length bytes at offset, going on after short reads and signals.
ReadOutcome ReadFully(int fd, std::uint8_t* buffer, std::size_t length, std::uint64_t offset, ReadAtFunction readAt)
{
    ReadOutcome outcome;
    while (outcome.bytes < length) {
        const ssize_t got = readAt(fd, buffer + outcome.bytes, length - outcome.bytes,
                                   static_cast<off_t>(offset + outcome.bytes));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            outcome.end = ReadEnd::Refused;
            return outcome;
        }
        if (got == 0) {
            outcome.end = ReadEnd::EndOfFile;
            return outcome;
        }
        outcome.bytes += static_cast<std::size_t>(got);
    }
    return outcome;
}

// The offset of the first piece of fd that does not read to its end;
// length when every byte can be read.
std::uint64_t FirstIncompletePiece(int fd, std::uint64_t length, ReadAtFunction readAt)
{
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(length, kCheckPiece)));
    for (std::uint64_t offset = 0; offset < length; offset += piece.size()) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - offset));
        if (ReadFully(fd, piece.data(), want, offset, readAt).end != ReadEnd::Complete)
            return offset;
    }
    return length;
}

// Fills copy (length bytes, zero) with what fd gives; returns the bytes
// left zero. A refused piece is tried again block by block so that only
// the blocks the medium refuses are lost; past an early end of the file
// nothing more can come. The piece at knownIncomplete goes to the blocks at
// once: on a failing medium each refused read may take the kernel seconds
// of retries, and the first read has already met this one.
std::uint64_t CopyWhatCanBeRead(int fd, std::uint8_t* copy, std::uint64_t length, std::uint64_t knownIncomplete,
                                ReadAtFunction readAt)
{
    std::uint64_t lost = 0;
    for (std::uint64_t offset = 0; offset < length;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCheckPiece, length - offset));
        const ReadOutcome piece = offset == knownIncomplete ? ReadOutcome{0, ReadEnd::Refused}
                                                            : ReadFully(fd, copy + offset, want, offset, readAt);
        if (piece.end == ReadEnd::EndOfFile)
            return lost + (length - offset - piece.bytes);
        if (piece.end == ReadEnd::Complete) {
            offset += want;
            continue;
        }
        // Start again at the block boundary that holds the refusal.
        std::uint64_t block = (offset + piece.bytes) / kRetryBlock * kRetryBlock;
        const std::uint64_t pieceEnd = offset + want;
        for (; block < pieceEnd; block += kRetryBlock) {
            const auto blockLength = static_cast<std::size_t>(std::min<std::uint64_t>(kRetryBlock, pieceEnd - block));
            const ReadOutcome retry = ReadFully(fd, copy + block, blockLength, block, readAt);
            if (retry.end == ReadEnd::EndOfFile) {
                // The file shrank while it was read: what the first try
                // put behind the new end is no longer the file's.
                std::fill(copy + block + retry.bytes, copy + length, std::uint8_t{0});
                return lost + (length - block - retry.bytes);
            }
            if (retry.end == ReadEnd::Refused) {
                // A partial read of a refused block is not trusted: the
                // whole block reads as zero, as the engines expect of a
                // sector that is gone.
                std::fill_n(copy + block, blockLength, std::uint8_t{0});
                lost += blockLength;
            }
        }
        offset = pieceEnd;
    }
    return lost;
}

}  // namespace

ReadableImage MapReadableImage(int fd, std::uint64_t length, ReadAtFunction readAt)
{
    ReadableImage image;
    if (length == 0 || length > std::numeric_limits<std::size_t>::max())
        return image;
    const std::uint64_t incomplete = FirstIncompletePiece(fd, length, readAt);
    if (incomplete == length) {
        image.data = MapReadOnly(fd, length);
        return image;
    }

    const auto size = static_cast<std::size_t>(length);
    void* copy = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED)
        return image;
    auto* bytes = static_cast<std::uint8_t*>(copy);
    image.unreadableBytes = CopyWhatCanBeRead(fd, bytes, length, incomplete, readAt);
    // Read-only like the file's own image, so that no engine can write to it.
    ::mprotect(copy, size, PROT_READ);
    image.data = bytes;
    image.copied = true;
    return image;
}

}  // namespace platform
