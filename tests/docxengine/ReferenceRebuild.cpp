/*
 * Rebuilds a ZIP package from possibly damaged bytes. Run scans every offset for a local-header
 * signature. Accept validates each candidate, may patch its header from a data descriptor in the
 * working copy, and queues a central record. Copy appends the entry in chunk-aligned pieces, each
 * append goes through Written, which adds one progress report, and Finish appends the rebuilt
 * directory and end records last.
 */
#include "ReferenceRebuild.h"

#include <algorithm>
#include <array>

namespace docxtest {

namespace {

constexpr std::uint64_t kChunk = 333333;

class Walk {
public:
    explicit Walk(const Bytes& file) : m_file(file), m_size(file.size()) {}

    ReferenceResult Run()
    {
        m_result.progress.emplace_back(0, 0);
        std::uint64_t p = 0;
        while (p < m_size) {
            const std::uint32_t signature = U32(p);
            if (signature == 0x04034B50) {
                std::uint64_t size = 0;
                if (Accept(p, size)) {
                    Copy(p, size);
                    p += size;
                } else {
                    p += 1;
                }
            } else if (signature == 0x02014B50) {
                // The scan ends at a central record whose method field is zero. Other central
                // signatures and rejected headers advance one byte without counting toward
                // progress, while plain garbage bytes are counted, including any descriptor left
                // behind an entry.
                if (U16(p + 10) == 0)
                    break;
                p += 1;
            } else {
                p += 1;
                m_processed += 1;
            }
        }
        Finish();
        return m_result;
    }

private:
    std::uint8_t At(std::uint64_t i) const { return i < m_size ? m_file[i] : 0; }
    std::uint16_t U16(std::uint64_t i) const { return static_cast<std::uint16_t>(At(i) | (At(i + 1) << 8)); }
    std::uint32_t U32(std::uint64_t i) const { return U16(i) | (static_cast<std::uint32_t>(U16(i + 2)) << 16); }
    std::uint64_t U64(std::uint64_t i) const { return U32(i) | (static_cast<std::uint64_t>(U32(i + 4)) << 32); }

    // An entry may end exactly at the end of the file.
    bool Fits(std::uint64_t p, unsigned __int128 entrySize) const { return p + entrySize <= m_size; }

    // Sizes come from the ZIP64 extra only when both 32-bit sizes are 0xFFFFFFFF and the extra is
    // exactly 20 bytes beginning with ID 1. m_version is set before any check, so it holds the
    // version bytes of the last header tried, accepted or not.
    bool Accept(std::uint64_t p, std::uint64_t& entrySize)
    {
        m_version = {At(p + 4), At(p + 5)};
        const std::uint16_t flags = U16(p + 6);
        std::uint32_t crc = U32(p + 14);
        std::uint64_t compressed = U32(p + 18);
        std::uint64_t uncompressed = U32(p + 22);
        const std::uint16_t n = U16(p + 26);
        const std::uint16_t e = U16(p + 28);
        bool zip64 = false;
        if (compressed == 0xFFFFFFFFu && uncompressed == 0xFFFFFFFFu && e == 20 && U16(p + 30 + n) == 1) {
            uncompressed = U64(p + 30 + n + 4);
            compressed = U64(p + 30 + n + 12);
            zip64 = true;
        }
        // The check runs in 128 bits so that a huge 64-bit compressed size cannot wrap around and
        // pass.
        if (n == 0 || !Fits(p, static_cast<unsigned __int128>(30) + n + e + compressed))
            return false;
        std::uint16_t keptFlags = flags;
        if (flags & 8) {
            // the first descriptor after the header whose compressed size
            // places it right behind this entry's data, however far on
            for (std::uint64_t d = p; d < m_size; ++d) {
                // Example: a header at 100 with a 10-byte name and no extra puts data at 140, so a
                // descriptor at 190 must hold compressed size 50. The <= d test keeps the
                // subtraction from wrapping.
                if (d + 16 <= m_size && U32(d) == 0x08074B50 && U32(d + 8) <= d && d - U32(d + 8) == p + 30 + n + e) {
                    crc = U32(d + 4);
                    compressed = U32(d + 8);
                    uncompressed = U32(d + 12);
                    if (!Fits(p, static_cast<unsigned __int128>(30) + n + e + compressed))
                        return false;
                    // The descriptor's CRC and sizes overwrite header bytes 14 to 25, and bit 3 is
                    // cleared in the low flag byte of the working copy. Without a match, the
                    // header stays as read.
                    for (int i = 0; i < 12; ++i)
                        m_file[p + 14 + i] = At(d + 4 + i);
                    keptFlags = static_cast<std::uint16_t>(flags & ~8);
                    m_file[p + 6] = static_cast<std::uint8_t>(keptFlags & 0xFF);
                    break;
                }
            }
        }
        entrySize = 30 + n + e + compressed;
        ++m_result.entryCount;
        // This must come before the offset update, because the record stores where this entry
        // starts in the output.
        AddRecord(p, n, e, keptFlags, crc, compressed, uncompressed, zip64);
        m_outputOffset += entrySize;
        return true;
    }

    // Builds the central record from the local header: both version fields copy offset 4, and the
    // offset is truncated to 32 bits. A ZIP64 entry gets a 48-byte extra in place of its own: a
    // 12-byte block, 24 zeros, then ID 1 with only the uncompressed size.
    void AddRecord(std::uint64_t p, std::uint16_t n, std::uint16_t e, std::uint16_t flags, std::uint32_t crc,
                   std::uint64_t compressed, std::uint64_t uncompressed, bool zip64)
    {
        Bytes& d = m_directory;
        Put32(d, 0x02014B50);
        Put16(d, U16(p + 4));
        Put16(d, U16(p + 4));
        Put16(d, flags);
        Put16(d, U16(p + 8));
        Put16(d, U16(p + 10));
        Put16(d, U16(p + 12));
        Put32(d, crc);
        Put32(d, static_cast<std::uint32_t>(compressed));
        Put32(d, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(uncompressed));
        Put16(d, n);
        Put16(d, zip64 ? 48 : e);
        Put16(d, 0);
        Put16(d, 0);
        Put16(d, 0);
        Put32(d, 0x20);
        Put32(d, static_cast<std::uint32_t>(m_outputOffset));
        for (std::uint64_t i = 0; i < n; ++i)
            d.push_back(At(p + 30 + i));
        if (zip64) {
            const std::uint8_t ntfs[12] = {0x0A, 0, 32, 0, 0, 0, 0, 0, 1, 0, 24, 0};
            d.insert(d.end(), ntfs, ntfs + 12);
            d.insert(d.end(), 24, 0);
            Put16(d, 1);
            Put16(d, 8);
            Put64(d, uncompressed);
        } else {
            for (std::uint64_t i = 0; i < e; ++i)
                d.push_back(At(p + 30 + n + i));
        }
    }

    // The entry goes out in the pieces the chunked copy writes it in.
    void Copy(std::uint64_t p, std::uint64_t size)
    {
        const std::uint64_t end = p + size;
        const std::uint64_t chunkStart = p / kChunk * kChunk;
        if (p - chunkStart + size < kChunk) {
            Emit(p, end);
            return;
        }
        Emit(p, std::min(chunkStart + kChunk, m_size));
        for (std::uint64_t start = chunkStart + kChunk;; start += kChunk) {
            const std::uint64_t stop = std::min(start + kChunk, m_size);
            if (stop < end) {
                Emit(start, stop);
            } else {
                Emit(start, end);
                return;
            }
        }
    }

    void Emit(std::uint64_t from, std::uint64_t to)
    {
        m_result.package.insert(m_result.package.end(), m_file.begin() + static_cast<std::ptrdiff_t>(from),
                                m_file.begin() + static_cast<std::ptrdiff_t>(to));
        Written(to - from);
    }

    void EmitBytes(const Bytes& bytes)
    {
        m_result.package.insert(m_result.package.end(), bytes.begin(), bytes.end());
        Written(bytes.size());
    }

    // The percentage is counted bytes over a hundredth of the input size, at least 1: 333 of 1000
    // gives 33. Directory bytes count too, so the figure can pass 100.
    void Written(std::uint64_t count)
    {
        m_processed += count;
        const std::uint64_t onePercent = std::max<std::uint64_t>(m_size / 100, 1);
        m_result.progress.emplace_back(m_processed / onePercent, static_cast<std::uint32_t>(m_size));
    }

    // The directory offset is the summed size of accepted entries, the only bytes written before
    // it. From 65536 entries on, a ZIP64 record and a locator pointing at dirOffset + dirSize come
    // first, and the classic count saturates at 0xFFFF.
    void Finish()
    {
        const std::uint64_t count = m_result.entryCount;
        const std::uint64_t dirSize = m_directory.size();
        const std::uint64_t dirOffset = m_outputOffset;
        EmitBytes(m_directory);
        if (count >= 65536) {
            Bytes z;
            Put32(z, 0x06064B50);
            Put64(z, 44);
            z.push_back(m_version[0]);
            z.push_back(m_version[1]);
            z.push_back(m_version[0]);
            z.push_back(m_version[1]);
            Put32(z, 0);
            Put32(z, 0);
            Put64(z, count);
            Put64(z, count);
            Put64(z, dirSize);
            Put64(z, dirOffset);
            EmitBytes(z);
            Bytes locator;
            Put32(locator, 0x07064B50);
            Put32(locator, 0);
            Put64(locator, dirOffset + dirSize);
            Put32(locator, 1);
            EmitBytes(locator);
        }
        Bytes end;
        const auto count16 = static_cast<std::uint16_t>(count >= 65536 ? 0xFFFF : count);
        Put32(end, 0x06054B50);
        Put16(end, 0);
        Put16(end, 0);
        Put16(end, count16);
        Put16(end, count16);
        Put32(end, static_cast<std::uint32_t>(dirSize));
        Put32(end, static_cast<std::uint32_t>(dirOffset));
        Put16(end, 0);
        EmitBytes(end);
    }

    // Holds a copy of the input; Accept patches headers here, not in the caller's bytes.
    Bytes m_file;
    const std::uint64_t m_size;
    ReferenceResult m_result;
    Bytes m_directory;
    std::uint64_t m_processed = 0;
    std::uint64_t m_outputOffset = 0;
    std::array<std::uint8_t, 2> m_version{};
};

}  // namespace

ReferenceResult ReferenceRebuild(const Bytes& file)
{
    return Walk(file).Run();
}

}  // namespace docxtest
