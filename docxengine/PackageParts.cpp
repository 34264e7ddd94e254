/*
 * Reads a ZIP package's central directory into parts whose compressed spans point into the
 * caller's bytes, checks parts by inflating them against their CRC-32 and declared size, and
 * writes parts back as a new ZIP. The package bytes, often a MappedFile, must outlive the parts
 * read from them. A part holding content is deflated afresh when written, while other parts are
 * copied as found. PartSpill deflates such content early into a side file and lets the content go;
 * after Map, each spilled part's span points into a mapping of that file, which lives as long as
 * the spill.
 */
#include "docxengine/PackageParts.h"

#include "docxengine/WorkBudget.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include "docxengine/ByteOrder.h"
#include "docxengine/WorkFile.h"
#include "docxengine/ZipLayout.h"

namespace docx {

std::string LowerName(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

MappedFile::MappedFile(const std::filesystem::path& file)
{
    // O_NOFOLLOW makes a symbolic link at the path fail to open, and then the object stays empty.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    struct stat st {};
    // Only a regular file with at least one byte is mapped, so an empty file gives an empty span
    // without any mmap call; the mapping outlives the descriptor closed below.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (p != MAP_FAILED) {
            m_data = static_cast<const std::uint8_t*>(p);
            m_size = static_cast<std::size_t>(st.st_size);
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    // m_data stays null when opening or mapping failed, and then there is nothing to unmap.
    if (m_data)
        ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
}

std::optional<std::vector<PackagePart>> ReadPackageParts(std::span<const std::uint8_t> package)
{
    const std::size_t size = package.size();
    if (size < kEndRecordSize)
        return std::nullopt;
    // The end record is sought only in the last kEndRecordSize bytes, so a package ending in an
    // archive comment is rejected.
    const std::uint8_t* end = package.data() + size - kEndRecordSize;
    if (Load32(end) != kEndRecordSignature)
        return std::nullopt;
    const std::uint16_t count = Load16(end + 10);
    const std::uint32_t directorySize = Load32(end + 12);
    const std::uint32_t directoryOffset = Load32(end + 16);
    // These all-ones values mark fields whose real values sit in ZIP64 records, which are not
    // read.
    if (count == 0xFFFF || directorySize == 0xFFFFFFFFu || directoryOffset == 0xFFFFFFFFu)
        return std::nullopt;  // ZIP64: not mended
    // Written as subtractions so no sum can wrap: with size 1000 and a 22-byte end record, offset
    // 900 leaves the directory at most 78 bytes.
    if (directoryOffset > size - kEndRecordSize || directorySize > size - kEndRecordSize - directoryOffset)
        return std::nullopt;

    std::vector<PackagePart> parts;
    std::size_t at = directoryOffset;
    const std::size_t directoryEnd = directoryOffset + directorySize;
    for (std::uint16_t i = 0; i < count; ++i) {
        // Each record is checked against the directory end before its fields are read; at only
        // advances by record sizes already checked to fit, so the subtraction cannot underflow.
        if (directoryEnd - at < kCentralRecordFixedSize)
            return std::nullopt;
        const std::uint8_t* record = package.data() + at;
        if (Load32(record) != kCentralRecordSignature)
            return std::nullopt;
        PackagePart part;
        part.method = Load16(record + 10);
        part.crc32 = Load32(record + 16);
        const std::uint32_t compressedSize = Load32(record + 20);
        part.uncompressedSize = Load32(record + 24);
        const std::uint16_t nameLength = Load16(record + 28);
        // The record spans its fixed part plus the name, extra and comment lengths; all three are
        // 16-bit, so the sum cannot overflow.
        const std::size_t recordSize =
            kCentralRecordFixedSize + nameLength + Load16(record + 30) + Load16(record + 32);
        if (directoryEnd - at < recordSize)
            return std::nullopt;
        part.name.assign(reinterpret_cast<const char*>(record + kCentralRecordFixedSize), nameLength);
        const std::uint32_t headerOffset = Load32(record + 42);
        if (compressedSize == 0xFFFFFFFFu || part.uncompressedSize == 0xFFFFFFFFu || headerOffset == 0xFFFFFFFFu)
            return std::nullopt;
        if (headerOffset > size || size - headerOffset < kLocalHeaderSize)
            return std::nullopt;
        const std::uint8_t* header = package.data() + headerOffset;
        if (Load32(header) != kLocalHeaderSignature)
            return std::nullopt;
        // Data starts after the local header's own name and extra lengths, which may differ from
        // the central record's; the 64-bit sum cannot wrap.
        const std::uint64_t dataStart =
            static_cast<std::uint64_t>(headerOffset) + kLocalHeaderSize + Load16(header + 26) + Load16(header + 28);
        if (dataStart > size || size - dataStart < compressedSize)
            return std::nullopt;
        // The span refers to the package bytes; nothing is copied.
        part.compressed = package.subspan(static_cast<std::size_t>(dataStart), compressedSize);
        parts.push_back(std::move(part));
        at += recordSize;
    }
    return parts;
}

namespace {

// Inflates a deflated part piece by piece, handing each piece to take; true
// when the stream ends where the data does and never outgrows the size the
// entry claims (longer is damage). Nothing is reserved for the claimed size
// before the data has shown it.
bool InflateWhole(const PackagePart& part, const std::function<void(const Bytef*, std::size_t)>& take,
                  WorkBudget* work)
{
    z_stream s;
    std::memset(&s, 0, sizeof s);
    // Negative window bits select a raw deflate stream with no zlib header, as ZIP stores it.
    if (inflateInit2(&s, -15) != Z_OK)
        return false;
    s.next_in = const_cast<Bytef*>(part.compressed.data());
    s.avail_in = static_cast<uInt>(part.compressed.size());
    // One 64 KiB piece is reused each round, so memory stays bounded whatever size the entry
    // claims.
    std::vector<Bytef> piece(64 * 1024);
    std::uint64_t total = 0;
    int status = Z_OK;
    while (status == Z_OK) {
        s.next_out = piece.data();
        s.avail_out = static_cast<uInt>(piece.size());
        status = inflate(&s, Z_NO_FLUSH);
        const std::size_t produced = piece.size() - s.avail_out;
        total += produced;
        // Checked before take, so a piece that passes the claimed size is never handed on.
        if (total > part.uncompressedSize) {
            status = Z_DATA_ERROR;
            break;
        }
        take(piece.data(), produced);
        if (!Spend(work, produced)) {
            status = Z_DATA_ERROR;  // stopped: not known to be whole
            break;
        }
        // A round with input used up and no output would otherwise repeat; it ends as a truncated
        // stream.
        if (status == Z_OK && produced == 0 && s.avail_in == 0)
            status = Z_BUF_ERROR;  // the data ends before the stream does
    }
    inflateEnd(&s);
    // Both are needed: with 100 bytes claimed, a stream that ends cleanly after 90 bytes still
    // fails.
    return status == Z_STREAM_END && total == part.uncompressedSize;
}

std::uint32_t Crc32Of(const void* data, std::size_t size, std::uint32_t crc = 0)
{
    // Passing an earlier result as crc continues the checksum over the next piece, as PartIsIntact
    // does.
    return static_cast<std::uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

}  // namespace

std::optional<std::string> IntactContent(const PackagePart& part, std::size_t limit, WorkBudget* work)
{
    // Content already held is returned unchecked: it has no recorded CRC to test.
    if (part.content)
        return part.content;
    // The limit is tested against the claimed size, and InflateWhole never lets output pass that
    // claim, so out never exceeds limit.
    if (part.uncompressedSize > limit)
        return std::nullopt;
    std::string out;
    // Method 0 is stored and 8 is deflate; any other method yields nullopt.
    if (part.method == 0) {
        out.assign(reinterpret_cast<const char*>(part.compressed.data()), part.compressed.size());
    } else if (part.method != 8 ||
               !InflateWhole(part, [&](const Bytef* data, std::size_t size) {
                   out.append(reinterpret_cast<const char*>(data), size);
               }, work)) {
        return std::nullopt;
    }
    // For a stored part, this is where a compressed length that differs from the declared size is
    // caught.
    if (out.size() != part.uncompressedSize || Crc32Of(out.data(), out.size()) != part.crc32)
        return std::nullopt;
    return out;
}

bool PartIsIntact(const PackagePart& part, WorkBudget* work)
{
    if (part.content)
        return true;
    if (part.method == 0)
        return part.compressed.size() == part.uncompressedSize &&
               Crc32Of(part.compressed.data(), part.compressed.size()) == part.crc32;
    // The CRC is folded in piece by piece, so the part is never held whole in memory.
    std::uint32_t crc = 0;
    return part.method == 8 &&
           InflateWhole(part, [&](const Bytef* data, std::size_t size) { crc = Crc32Of(data, size, crc); }, work) &&
           crc == part.crc32;
}

std::optional<Deflated> Deflate(const std::string& content)
{
    Deflated d;
    d.size = content.size();
    d.crc32 = Crc32Of(content.data(), content.size());
    z_stream s;
    std::memset(&s, 0, sizeof s);
    if (deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    // deflateBound gives room for the whole output, so a single Z_FINISH call is expected to
    // finish the stream; any other status fails.
    d.bytes.resize(deflateBound(&s, static_cast<uLong>(content.size())));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    s.avail_in = static_cast<uInt>(content.size());
    s.next_out = reinterpret_cast<Bytef*>(d.bytes.data());
    s.avail_out = static_cast<uInt>(d.bytes.size());
    const int status = deflate(&s, Z_FINISH);
    // Trims the buffer to the bytes actually written.
    d.bytes.resize(d.bytes.size() - s.avail_out);
    deflateEnd(&s);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return d;
}

namespace {

void Put16(std::string& out, std::uint16_t v)
{
    std::uint8_t b[2];
    Store16(b, v);
    out.append(reinterpret_cast<const char*>(b), 2);
}

void Put32(std::string& out, std::uint32_t v)
{
    std::uint8_t b[4];
    Store32(b, v);
    out.append(reinterpret_cast<const char*>(b), 4);
}

bool NonAscii(const std::string& name)
{
    for (unsigned char c : name)
        if (c >= 0x80)
            return true;
    return false;
}

}  // namespace

bool WritePackage(const std::filesystem::path& file, const std::vector<PackagePart>& parts)
{
    // The count must fit the 16-bit end-record fields, where 0xFFFF is the ZIP64 marker.
    if (parts.size() >= 0xFFFF)
        return false;
    UniqueFd out = CreateNewFile(file);
    if (!out.IsOpen())
        return false;
    // Every failure closes the descriptor and removes the partial file.
    auto fail = [&] {
        out.Reset();
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return false;
    };

    std::string directory;
    std::uint64_t offset = 0;
    for (const auto& part : parts) {
        std::optional<Deflated> fresh;
        if (part.content && !(fresh = Deflate(*part.content)))
            return fail();
        // A part with content is written deflated, with the CRC and sizes just computed; any other
        // part copies its bytes and recorded fields unchanged.
        const std::uint16_t method = fresh ? 8 : part.method;
        const std::uint32_t crc = fresh ? fresh->crc32 : part.crc32;
        const std::uint64_t compressedSize = fresh ? fresh->bytes.size() : part.compressed.size();
        const std::uint64_t size = fresh ? fresh->size : part.uncompressedSize;
        // Checked before anything of this part is written, because its sizes and local header
        // offset go into 32-bit fields.
        if (compressedSize >= kZip64Threshold || size >= kZip64Threshold || offset >= kZip64Threshold ||
            part.name.size() > 0xFFFF)
            return fail();
        // Bit 11 marks the name as UTF-8, set only when some byte is 0x80 or above.
        const std::uint16_t flags = NonAscii(part.name) ? 0x0800 : 0;  // names in UTF-8

        std::string header;
        Put32(header, kLocalHeaderSignature);
        Put16(header, 20);
        Put16(header, flags);
        Put16(header, method);
        Put16(header, 0);       // time
        Put16(header, 0x0021);  // 1 January 1980
        Put32(header, crc);
        Put32(header, static_cast<std::uint32_t>(compressedSize));
        Put32(header, static_cast<std::uint32_t>(size));
        Put16(header, static_cast<std::uint16_t>(part.name.size()));
        Put16(header, 0);
        header += part.name;

        Put32(directory, kCentralRecordSignature);
        Put16(directory, 20);
        directory.append(header, 4, 26);  // version needed .. extra length, as in the local header
        Put16(directory, 0);  // comment
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        Put32(directory, 0);  // external attributes
        // The offset of this part's local header, which a reader follows from the directory.
        Put32(directory, static_cast<std::uint32_t>(offset));
        directory += part.name;

        const auto* data = fresh ? reinterpret_cast<const std::uint8_t*>(fresh->bytes.data()) : part.compressed.data();
        if (!WriteAll(out.Get(), header.data(), header.size()) || !WriteAll(out.Get(), data, compressedSize))
            return fail();
        // Advances past the header and data just written, giving the next part's offset.
        offset += header.size() + compressedSize;
    }
    // The directory's start and size must fit the end record's 32-bit fields.
    if (offset >= kZip64Threshold || directory.size() >= kZip64Threshold)
        return fail();
    std::string end;
    Put32(end, kEndRecordSignature);
    // Disk numbers are zero, and the entry count is written twice, for this disk and in all.
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<std::uint16_t>(parts.size()));
    Put16(end, static_cast<std::uint16_t>(parts.size()));
    Put32(end, static_cast<std::uint32_t>(directory.size()));
    Put32(end, static_cast<std::uint32_t>(offset));
    // With no archive comment the end record closes the file, where ReadPackageParts looks for it.
    Put16(end, 0);
    if (!WriteAll(out.Get(), directory.data(), directory.size()) || !WriteAll(out.Get(), end.data(), end.size()))
        return fail();
    // EINVAL means the file system cannot sync this file; that is taken as success.
    if (::fsync(out.Get()) != 0 && errno != EINVAL)
        return fail();
    out.Reset();
    return true;
}

}  // namespace docx

namespace docx {

PartSpill::PartSpill(std::filesystem::path file) : m_file(std::move(file))
{
    std::error_code ignored;
    // A file left at the path is removed first, so creation starts from nothing.
    std::filesystem::remove(m_file, ignored);
    m_out = CreateNewFile(m_file);
}

PartSpill::~PartSpill()
{
    // The mapping and descriptor go before the file is removed; parts pointed at the mapping must
    // not be used after this.
    m_mapping.reset();
    m_out.Reset();
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

bool PartSpill::Put(std::size_t index, PackagePart& part)
{
    // Put refuses after Map, because bytes written later would lie outside the mapping.
    if (!part.content || !m_out.IsOpen() || m_mapping)
        return false;
    const auto deflated = Deflate(*part.content);
    if (!deflated || !WriteAll(m_out.Get(), deflated->bytes.data(), deflated->bytes.size()))
        return false;
    part.method = 8;
    part.crc32 = deflated->crc32;
    part.uncompressedSize = deflated->size;
    // The span stays empty until Map fills it, and releasing the content keeps one part's content
    // in memory at a time.
    part.compressed = {};
    part.content.reset();
    // Streams are placed end to end: a first of 300 bytes sits at offset 0, and the next starts at
    // 300.
    m_placed.push_back({index, m_size, deflated->bytes.size()});
    m_size += deflated->bytes.size();
    return true;
}

bool PartSpill::Map(std::vector<PackagePart>& parts)
{
    if (m_placed.empty())
        return true;
    // The writer is closed before the file is mapped.
    m_out.Reset();
    m_mapping = std::make_unique<MappedFile>(m_file);
    const auto bytes = m_mapping->Bytes();
    // The mapping must cover exactly what was written; a failed mapping is empty and fails here.
    if (bytes.size() != m_size)
        return false;
    for (const auto& placed : m_placed) {
        // An index past the vector fails the whole mapping, with the parts before it already
        // repointed.
        if (placed.index >= parts.size())
            return false;
        parts[placed.index].compressed = bytes.subspan(placed.offset, placed.size);
    }
    return true;
}

}  // namespace docx
