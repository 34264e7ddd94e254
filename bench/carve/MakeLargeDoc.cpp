// Writes a large file in the layout of a binary Word document, for the
// carving benchmark: compound header, FIB at 512 with a large cbMac, a Data
// region, then a table stream whose first sector carries the style-sheet
// signature 12 00 01 00 at byte 4.
//
//   make_large_doc OUT [MEGABYTES]     (default 500)
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "platform/WriteAll.h"

namespace {

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kMiB = 1024 * 1024;

void PutLe16(std::uint8_t* at, std::uint16_t v)
{
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Text-like filler that never forms a table-stream signature.
void FillText(std::uint8_t* at, std::size_t length, std::uint64_t seed)
{
    for (std::size_t i = 0; i < length; ++i)
        at[i] = static_cast<std::uint8_t>('a' + (seed + i * 7) % 26);
}


}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT [MEGABYTES]\n", argv[0]);
        return 2;
    }
    const std::uint64_t total = (argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 500) * kMiB;
    // About half WordDocument, then Data, then the table stream; the table
    // stream lies inside the window searched near WordDocument.
    const std::uint64_t cbMac = total / 2 - 1000;
    const std::uint64_t wordEnd = kSector + (cbMac / kSector + 1) * kSector;
    const std::uint64_t tableStart = wordEnd + (total - wordEnd) * 3 / 5 / kSector * kSector;

    const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<std::uint8_t> chunk(4 * kMiB);
    for (std::uint64_t at = 0; at < total; at += chunk.size()) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), total - at));
        FillText(chunk.data(), length, at);
        auto place = [&](std::uint64_t fileOffset, auto&& put) {
            if (fileOffset >= at && fileOffset < at + length)
                put(chunk.data() + (fileOffset - at));
        };
        place(0, [](std::uint8_t* p) {
            const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
            std::memcpy(p, signature, 8);
            std::memset(p + 8, 0, kSector - 8);
            PutLe16(p + 24, 0x3E);
            PutLe16(p + 26, 3);
            PutLe16(p + 28, 0xFFFE);
            PutLe16(p + 30, 9);
            PutLe16(p + 32, 6);
        });
        place(kSector, [&](std::uint8_t* p) {
            std::memset(p, 0, 0x200);
            PutLe16(p, 0xA5EC);                 // wIdent
            PutLe16(p + 0x20, 14);              // csw
            PutLe16(p + 0x3E, 22);              // cslw
            PutLe32(p + 0x40, static_cast<std::uint32_t>(cbMac));
            PutLe32(p + 0x4C, 100000);          // ccpText
            PutLe32(p + 0x1A2, 0x400);          // fcClx
            PutLe32(p + 0x1A6, 0x40);           // lcbClx
        });
        place(tableStart, [](std::uint8_t* p) {
            const std::uint8_t stsh[8] = {0x12, 0x00, 0x0F, 0x00, 0x12, 0x00, 0x01, 0x00};
            std::memcpy(p, stsh, sizeof stsh);
        });
        place(tableStart + 0x400, [](std::uint8_t* p) { *p = 0x02; });  // CLX: piece table
        if (!platform::WriteAll(fd, chunk.data(), length)) {
            std::perror("write");
            return 1;
        }
    }
    if (::close(fd) != 0) {
        std::perror("close");
        return 1;
    }
    std::printf("%s: %llu bytes, WordDocument [512, %llu), table stream from %llu\n", argv[1],
                static_cast<unsigned long long>(total), static_cast<unsigned long long>(wordEnd),
                static_cast<unsigned long long>(tableStart));
    return 0;
}
