/*
 * Writes a compound file whose header declares 512-byte sectors, straight to a file descriptor.
 * Large streams go to disk as soon as they are written, as runs of sectors from sector 0 upward,
 * and each run is recorded; small streams stay in memory. Commit uses PlanLayout to decide where
 * the mini stream, mini FAT, directory, FAT and DIFAT go behind the runs. It writes them in that
 * order through one SectorSink, then writes the header and cuts the file at the end of the tables.
 * A stream written a second time leaves its old run in place, marked free in the FAT. Close
 * commits once and closes the descriptor, and the destructor calls Close.
 */
#include "docengine/CompoundFileWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

namespace cfb {
namespace {

// FAT markers for a free sector, the end of a chain, and the sectors that hold the FAT or the
// DIFAT.
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
// Stands in a directory entry for "no sibling" or "no child".
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
// The largest sector number the format can address.
constexpr std::uint64_t kMaxSectors = 0xFFFFFFFA;

constexpr std::uint32_t kEntryBytes = 128;
// With 512-byte sectors this gives 4 entries per sector and 128 ids per sector. A DIFAT sector
// then has 127 slots, because its last slot links to the next DIFAT sector.
constexpr std::uint32_t kEntriesPerSector = kSectorBytes / kEntryBytes;
constexpr std::uint32_t kIdsPerSector = kSectorBytes / 4;
constexpr std::uint32_t kHeaderDifatSlots = 109;
constexpr std::uint32_t kDifatSlotsPerSector = kIdsPerSector - 1;

constexpr std::uint8_t kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5;
constexpr std::uint8_t kRed = 0, kBlack = 1;

// Large writes are split so that one call stays below the kernel's limit
// for a single write.
constexpr std::size_t kMaxWriteChunk = std::size_t{1} << 30;

// Rounds up: CeilDiv(1300, 512) is 3.
std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// Sector n begins after the header's sector, so sector 0 starts at byte kSectorBytes.
std::uint64_t SectorOffset(std::uint64_t sector) { return (sector + 1) * kSectorBytes; }

bool PWriteAll(int fd, const std::uint8_t* data, std::size_t length, std::uint64_t offset)
{
    // A short write is resumed where it ended and an interrupted call is retried. A call that
    // writes nothing counts as a failure, so the loop cannot spin.
    while (length > 0) {
        const ssize_t done = ::pwrite(fd, data, std::min(length, kMaxWriteChunk), static_cast<off_t>(offset));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (done == 0)
            return false;
        data += done;
        length -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

// Copies up to `length` bytes from the source file into `fd` at `offset`
// inside the kernel; returns how many were copied. Whatever is left (the
// file systems do not support it, the source is shorter than expected)
// is written from the caller's buffer.
std::size_t CopyFromFile(const SourceFile& source, int fd, std::uint64_t offset, std::size_t length)
{
    std::size_t copied = 0;
    while (copied < length) {
        // Both offsets are passed explicitly, so neither descriptor's file position is used or
        // moved.
        auto in = static_cast<off_t>(source.offset + copied);
        auto out = static_cast<off_t>(offset + copied);
        const ssize_t done = ::copy_file_range(source.fd, &in, fd, &out, std::min(length - copied, kMaxWriteChunk), 0);
        if (done < 0 && errno == EINTR)
            continue;
        // Zero means nothing more could be copied, and an error means the call failed; in both
        // cases the caller's buffer supplies the rest.
        if (done <= 0)
            break;
        copied += static_cast<std::size_t>(done);
    }
    return copied;
}

void PutLe16(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::uint8_t* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void PutLe64(std::uint8_t* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Sequential writer of whole sectors from a starting sector, buffered so the
// tables go out in a few large writes without being held whole in memory.
class SectorSink {
public:
    SectorSink(int fd, std::uint64_t firstSector) : m_fd(fd), m_offset(SectorOffset(firstSector)) {}

    void Put(const std::uint8_t* data, std::size_t length)
    {
        while (length > 0) {
            // Copies as much as the buffer still has room for and flushes each time it fills, so
            // one Put may produce several writes.
            const std::size_t take = std::min(length, m_buffer.size() - m_used);
            std::memcpy(m_buffer.data() + m_used, data, take);
            m_used += take;
            data += take;
            length -= take;
            if (m_used == m_buffer.size())
                Flush();
        }
    }
    void PutId(std::uint32_t id)
    {
        std::uint8_t bytes[4];
        PutLe32(bytes, id);
        Put(bytes, 4);
    }
    // Fills the current sector up with `fill` repeated (a byte or an id).
    void PadSector(std::uint32_t fill, bool ids)
    {
        // m_used counts the bytes since the last flush, so the padding stops at a sector boundary
        // only while the 64 KiB buffer holds a whole number of sectors. Padding with ids reaches
        // the boundary only when the caller has written whole ids.
        while (m_used % kSectorBytes != 0) {
            if (ids)
                PutId(fill);
            else {
                const std::uint8_t byte = static_cast<std::uint8_t>(fill);
                Put(&byte, 1);
            }
        }
    }
    bool Finish()
    {
        Flush();
        return m_ok;
    }

private:
    void Flush()
    {
        if (m_used == 0)
            return;
        // After a failure m_ok stays false, and later flushes skip the write because && stops
        // early; m_offset still advances, and Finish reports the failure.
        m_ok = m_ok && PWriteAll(m_fd, m_buffer.data(), m_used, m_offset);
        m_offset += m_used;
        m_used = 0;
    }

    int m_fd;
    std::uint64_t m_offset;
    std::array<std::uint8_t, 64 * 1024> m_buffer{};
    std::size_t m_used = 0;
    bool m_ok = true;
};

char16_t UpperUnit(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') ? static_cast<char16_t>(unit - (u'a' - u'A')) : unit;
}

bool ValidName(std::u16string_view name)
{
    // Refuses an empty name, a name longer than kMaxNameUnits, and any name that holds NUL, '/',
    // '\\', ':' or '!'.
    if (name.empty() || name.size() > kMaxNameUnits)
        return false;
    return std::none_of(name.begin(), name.end(), [](char16_t unit) {
        return unit == 0 || unit == u'/' || unit == u'\\' || unit == u':' || unit == u'!';
    });
}

// Where each table goes, in sectors, behind the large streams.
struct Layout {
    std::uint64_t miniStreamFirst = 0, miniStreamSectors = 0;
    std::uint64_t miniFatFirst = 0, miniFatSectors = 0;
    std::uint64_t directoryFirst = 0, directorySectors = 0;
    std::uint64_t fatFirst = 0, fatSectors = 0;
    std::uint64_t difatFirst = 0, difatSectors = 0;
    std::uint64_t totalSectors = 0;
};

Layout PlanLayout(std::uint64_t dataSectors, std::uint64_t miniSectors, std::uint64_t entries)
{
    Layout layout;
    // The tables follow the large streams' sectors in this order: mini stream, mini FAT,
    // directory, FAT, DIFAT. Each table starts where the one before it ended.
    layout.miniStreamFirst = dataSectors;
    // With 64-byte mini sectors and 512-byte sectors, 20 mini sectors need 1280 bytes, so 3
    // sectors.
    layout.miniStreamSectors = CeilDiv(miniSectors * kMiniSectorBytes, kSectorBytes);
    layout.miniFatFirst = layout.miniStreamFirst + layout.miniStreamSectors;
    // The mini FAT has one id per mini sector.
    layout.miniFatSectors = CeilDiv(miniSectors, kIdsPerSector);
    layout.directoryFirst = layout.miniFatFirst + layout.miniFatSectors;
    layout.directorySectors = CeilDiv(entries, kEntriesPerSector);
    layout.fatFirst = layout.directoryFirst + layout.directorySectors;
    // The FAT must also describe its own sectors and the DIFAT's: grow both
    // until they cover everything.
    std::uint64_t fat = 0, difat = 0;
    // Suppose fatFirst is 200 and a sector holds 128 ids. The first pass needs 2 FAT sectors to
    // describe 200 sectors; the second finds that 202 sectors still fit in 2, and the loop stops.
    // DIFAT sectors appear only beyond 109 FAT sectors, and neither need shrinks from one pass to
    // the next.
    for (;;) {
        const std::uint64_t total = layout.fatFirst + fat + difat;
        const std::uint64_t needFat = CeilDiv(total, kIdsPerSector);
        const std::uint64_t needDifat =
            needFat > kHeaderDifatSlots ? CeilDiv(needFat - kHeaderDifatSlots, kDifatSlotsPerSector) : 0;
        if (needFat == fat && needDifat == difat)
            break;
        fat = needFat;
        difat = needDifat;
    }
    layout.fatSectors = fat;
    layout.difatFirst = layout.fatFirst + fat;
    layout.difatSectors = difat;
    layout.totalSectors = layout.difatFirst + difat;
    return layout;
}

// Writes the FAT entries of a chain of `count` sectors from `first`.
void PutChain(SectorSink& sink, std::uint64_t first, std::uint64_t count)
{
    // With first 10 and count 3, this writes 11, 12 and end of chain; a count of 0 writes nothing.
    for (std::uint64_t i = 0; i < count; ++i)
        sink.PutId(i + 1 < count ? static_cast<std::uint32_t>(first + i + 1) : kEndOfChain);
}

void PutMarks(SectorSink& sink, std::uint64_t count, std::uint32_t mark)
{
    // Used for the runs of replaced streams and for the FAT's and DIFAT's own sectors.
    for (std::uint64_t i = 0; i < count; ++i)
        sink.PutId(mark);
}

// A balanced binary search tree of one storage's children by directory order.
// Nodes on the deepest, partly filled level are red and all others black,
// so every path from the root holds the same number of black nodes.
struct TreeNode {
    std::uint32_t left = kNoStream, right = kNoStream;
    std::uint8_t color = kBlack;
};

std::uint32_t BuildTree(const std::vector<std::uint32_t>& sorted, std::size_t lo, std::size_t hi, unsigned depth,
                        unsigned fullLevels, std::vector<TreeNode>& nodes)
{
    if (lo >= hi)
        return kNoStream;
    // The middle of [lo, hi) becomes the node, so the two subtrees differ in size by at most one.
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t id = sorted[mid];
    // depth is 1 at the root; the first fullLevels levels are black and any deeper node is red.
    nodes[id].color = depth > fullLevels ? kRed : kBlack;
    nodes[id].left = BuildTree(sorted, lo, mid, depth + 1, fullLevels, nodes);
    nodes[id].right = BuildTree(sorted, mid + 1, hi, depth + 1, fullLevels, nodes);
    return id;
}

void PutEntry(SectorSink& sink, std::u16string_view name, std::uint8_t type, const TreeNode& node,
              std::uint32_t child, std::uint32_t firstSector, std::uint64_t size,
              const std::array<std::uint8_t, 16>& clsid = {})
{
    std::array<std::uint8_t, kEntryBytes> entry{};
    // Each unit takes 2 bytes from byte 0 on; the zeroed array supplies the terminating zero unit.
    for (std::size_t i = 0; i < name.size(); ++i)
        PutLe16(entry.data() + 2 * i, name[i]);
    // The length is in bytes and includes the terminator: "Root Entry" has 10 units and gives 22.
    // An unnamed empty entry gives 0.
    PutLe16(entry.data() + 64, static_cast<std::uint16_t>(name.empty() ? 0 : 2 * (name.size() + 1)));
    entry[66] = type;
    entry[67] = node.color;
    PutLe32(entry.data() + 68, node.left);
    PutLe32(entry.data() + 72, node.right);
    PutLe32(entry.data() + 76, child);
    std::copy(clsid.begin(), clsid.end(), entry.begin() + 80);
    PutLe32(entry.data() + 116, firstSector);
    PutLe64(entry.data() + 120, size);
    sink.Put(entry.data(), entry.size());
}

}  // namespace

int CompareNames(std::u16string_view a, std::u16string_view b)
{
    // Shorter names sort first, whatever they hold: "Data" comes before "1Table" because 4 units
    // are fewer than 6. Names of equal length compare unit by unit after ASCII upper-casing.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t x = UpperUnit(a[i]), y = UpperUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::unique_ptr<CompoundFileWriter> CompoundFileWriter::Create(const std::filesystem::path& path)
{
    // An existing file is removed and a new one made in its place, never
    // truncated: its blocks are freed without flushing them, and whatever
    // the old name pointed to (another link of the same file, a symbolic
    // link's target) stays as it was. Where the folder forbids removing it,
    // the file is truncated instead, still never through a symbolic link.
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    // After a removal, O_EXCL makes the open fail if a file has appeared at the name in the
    // meantime. O_NOFOLLOW refuses a symbolic link as the last path part in either case, and mode
    // 0600 gives access to the owner only.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (removed ? O_EXCL : O_TRUNC), 0600);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<CompoundFileWriter>(new CompoundFileWriter(fd));
}

CompoundFileWriter::CompoundFileWriter(int fd) : m_fd(fd) {}

CompoundFileWriter::~CompoundFileWriter()
{
    // A writer dropped without Close still commits what it holds.
    Close();
}

CompoundFileWriter::Entry* CompoundFileWriter::FindEntry(std::uint32_t parent, std::u16string_view name)
{
    // A linear search. The pointer it returns points into m_entries and stays valid only until the
    // next push_back.
    for (Entry& entry : m_entries)
        if (entry.parent == parent && CompareNames(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

bool CompoundFileWriter::ValidParent(std::uint32_t parent) const
{
    // Entry ids are positions in m_entries plus 1, with 0 for the root, so parent <= size keeps
    // parent - 1 in range. Only storages can have children.
    return parent == kRoot || (parent <= m_entries.size() && m_entries[parent - 1].isStorage);
}

bool CompoundFileWriter::WriteStream(std::u16string_view name, std::span<const std::uint8_t> bytes)
{
    // Every overload hands on to WriteStreamUnder, with the root as parent unless a parent is
    // given.
    return WriteStreamUnder(kRoot, name, bytes, SourceFile{});
}

bool CompoundFileWriter::WriteStream(std::u16string_view name, std::span<const std::uint8_t> bytes,
                                     const SourceFile& source)
{
    return WriteStreamUnder(kRoot, name, bytes, source);
}

bool CompoundFileWriter::WriteStream(std::uint32_t parent, std::u16string_view name,
                                     std::span<const std::uint8_t> bytes)
{
    return WriteStreamUnder(parent, name, bytes, SourceFile{});
}

std::optional<std::uint32_t> CompoundFileWriter::AddStorage(std::uint32_t parent, std::u16string_view name,
                                                            const Clsid& clsid)
{
    // A name already used under this parent, by a storage or by a stream, is refused. The returned
    // id is the new entry's position plus 1.
    if (m_closed || !ValidName(name) || !ValidParent(parent) || FindEntry(parent, name))
        return std::nullopt;
    Entry storage;
    storage.name = name;
    storage.parent = parent;
    storage.isStorage = true;
    storage.inMiniStream = false;
    storage.clsid = clsid;
    m_entries.push_back(std::move(storage));
    return static_cast<std::uint32_t>(m_entries.size());
}

bool CompoundFileWriter::WriteStreamUnder(std::uint32_t parent, std::u16string_view name,
                                          std::span<const std::uint8_t> bytes, const SourceFile& source)
{
    // All checks happen before anything is written; the size must fit in 32 bits.
    if (m_closed || !ValidName(name) || !ValidParent(parent) || bytes.size() > std::numeric_limits<std::uint32_t>::max())
        return false;

    Entry fresh;
    fresh.name = name;
    fresh.parent = parent;
    fresh.size = bytes.size();
    // A stream below kMiniStreamCutoff is kept in memory until Commit. A larger one goes to the
    // file now, before the name is looked up.
    fresh.inMiniStream = bytes.size() < kMiniStreamCutoff;
    if (fresh.inMiniStream)
        fresh.smallBytes.assign(bytes.begin(), bytes.end());
    else if (!WriteLargeStream(fresh, bytes, source.fd >= 0 ? &source : nullptr))
        return false;

    if (Entry* old = FindEntry(parent, name)) {
        if (old->isStorage)
            return false;
        // The old run is marked dead, so Commit writes its sectors as free. The space is not
        // reused, because m_dataSectors only grows.
        if (!old->inMiniStream)
            for (Run& run : m_runs)
                if (run.first == old->firstSector)
                    run.live = false;
        *old = std::move(fresh);
    } else {
        m_entries.push_back(std::move(fresh));
    }
    return true;
}

bool CompoundFileWriter::WriteLargeStream(Entry& entry, std::span<const std::uint8_t> bytes,
                                          const SourceFile* source)
{
    const std::uint64_t sectors = CeilDiv(bytes.size(), kSectorBytes);
    // Refuses a stream whose sectors would reach past the last sector number the format can
    // address.
    if (m_dataSectors + sectors > kMaxSectors)
        return false;
    const std::uint64_t offset = SectorOffset(m_dataSectors);
    // The bytes the kernel copied are skipped in the span, so the source must hold the same bytes
    // as the span, starting at source.offset.
    const std::size_t copied = source ? CopyFromFile(*source, m_fd, offset, bytes.size()) : 0;
    if (!PWriteAll(m_fd, bytes.data() + copied, bytes.size() - copied, offset + copied))
        return false;
    // The tail of the last sector may still hold tables of an earlier commit.
    static constexpr std::array<std::uint8_t, kSectorBytes> kZeros{};
    // With 512-byte sectors, 1300 bytes take 3 sectors and 236 bytes of zeros.
    const std::size_t pad = sectors * kSectorBytes - bytes.size();
    if (!PWriteAll(m_fd, kZeros.data(), pad, offset + bytes.size()))
        return false;
    entry.firstSector = m_dataSectors;
    // Runs follow one another from sector 0 in the order they were written, which is the order
    // Commit uses when it writes the FAT.
    m_runs.push_back({m_dataSectors, static_cast<std::uint32_t>(sectors), true});
    m_dataSectors += static_cast<std::uint32_t>(sectors);
    return true;
}

bool CompoundFileWriter::Commit()
{
    if (m_closed)
        return false;

    // Mini stream placement: every small stream in whole 64-byte mini sectors.
    std::vector<std::uint32_t> miniFirst(m_entries.size(), kEndOfChain);
    std::uint64_t miniSectors = 0;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.isStorage || !entry.inMiniStream || entry.size == 0)
            continue;
        miniFirst[i] = static_cast<std::uint32_t>(miniSectors);
        // Streams of 100 and then 10 bytes take mini sectors 0 and 1, then 2.
        miniSectors += CeilDiv(entry.size, kMiniSectorBytes);
    }
    // The root entry is added to the count.
    const std::uint64_t entryCount = 1 + m_entries.size();
    const Layout layout = PlanLayout(m_dataSectors, miniSectors, entryCount);
    if (layout.totalSectors > kMaxSectors)
        return false;

    // The tables start right after the data, over whatever an earlier Commit left there.
    SectorSink sink(m_fd, m_dataSectors);

    // Mini stream.
    for (const Entry& entry : m_entries) {
        if (entry.isStorage || !entry.inMiniStream || entry.size == 0)
            continue;
        sink.Put(entry.smallBytes.data(), entry.smallBytes.size());
        // Each small stream starts on a mini sector boundary, so its chain in the mini FAT lines
        // up with miniFirst.
        const std::size_t pad = CeilDiv(entry.size, kMiniSectorBytes) * kMiniSectorBytes - entry.size;
        static constexpr std::array<std::uint8_t, kMiniSectorBytes> kZeros{};
        sink.Put(kZeros.data(), pad);
    }
    // Fills up to the sector boundary, so the mini FAT starts at layout.miniFatFirst.
    sink.PadSector(0, false);

    // Mini FAT: one chain per small stream, in the order laid out above.
    for (const Entry& entry : m_entries)
        if (!entry.isStorage && entry.inMiniStream && entry.size > 0)
            PutChain(sink, miniFirst[&entry - m_entries.data()], CeilDiv(entry.size, kMiniSectorBytes));
    sink.PadSector(kFreeSector, true);

    // Directory: the root entry, then the storages and streams in the order
    // they came; each storage's children form a tree of their own.
    std::vector<TreeNode> nodes(entryCount);
    std::vector<std::uint32_t> childTree(entryCount, kNoStream);
    for (std::uint32_t parent = 0; parent < entryCount; ++parent) {
        // Only the root and storages have children.
        if (parent != kRoot && !m_entries[parent - 1].isStorage)
            continue;
        std::vector<std::uint32_t> sorted;
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].parent == parent)
                sorted.push_back(static_cast<std::uint32_t>(i + 1));
        std::sort(sorted.begin(), sorted.end(), [this](std::uint32_t a, std::uint32_t b) {
            return CompareNames(m_entries[a - 1].name, m_entries[b - 1].name) < 0;
        });
        unsigned fullLevels = 0;
        // Counts the levels this many children fill completely. Five children give 2 (a level of
        // 1, then one of 2), so the two on the third level are red; seven give 3 and no red node;
        // none give an empty tree.
        while ((std::uint64_t{2} << fullLevels) - 1 <= sorted.size())
            ++fullLevels;
        childTree[parent] = BuildTree(sorted, 0, sorted.size(), 1, fullLevels, nodes);
    }

    const bool haveMini = layout.miniStreamSectors > 0;
    // The root entry's stream is the mini stream, and its size covers every mini sector, padding
    // included.
    PutEntry(sink, u"Root Entry", kTypeRoot, TreeNode{}, childTree[kRoot],
             haveMini ? static_cast<std::uint32_t>(layout.miniStreamFirst) : kEndOfChain,
             miniSectors * kMiniSectorBytes, m_rootClsid);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries[i];
        if (entry.isStorage) {
            // A storage has no stream of its own, so its start and size are 0.
            PutEntry(sink, entry.name, kTypeStorage, nodes[i + 1], childTree[i + 1], 0, 0, entry.clsid);
            continue;
        }
        const std::uint32_t first =
            entry.size == 0 ? kEndOfChain : (entry.inMiniStream ? miniFirst[i] : entry.firstSector);
        PutEntry(sink, entry.name, kTypeStream, nodes[i + 1], kNoStream, first, entry.size);
    }
    // The unused slots of the last directory sector are written as empty entries.
    for (std::uint64_t i = entryCount; i < layout.directorySectors * kEntriesPerSector; ++i)
        PutEntry(sink, {}, kTypeEmpty, TreeNode{kNoStream, kNoStream, kRed}, kNoStream, 0, 0);

    // FAT, in file order: large streams, then the tables behind them.
    for (const Run& run : m_runs) {
        if (run.live)
            PutChain(sink, run.first, run.count);
        else
            PutMarks(sink, run.count, kFreeSector);
    }
    PutChain(sink, layout.miniStreamFirst, layout.miniStreamSectors);
    PutChain(sink, layout.miniFatFirst, layout.miniFatSectors);
    PutChain(sink, layout.directoryFirst, layout.directorySectors);
    // The FAT's and DIFAT's own sectors carry marks, not chains.
    PutMarks(sink, layout.fatSectors, kFatSector);
    PutMarks(sink, layout.difatSectors, kDifatSector);
    // The FAT now has an id for each of the totalSectors sectors; the rest of its last sector
    // reads as free.
    sink.PadSector(kFreeSector, true);

    // DIFAT sectors: the FAT sectors the header has no room for.
    for (std::uint64_t d = 0; d < layout.difatSectors; ++d) {
        for (std::uint32_t slot = 0; slot < kDifatSlotsPerSector; ++slot) {
            // With 127 slots, DIFAT sector d lists FAT sectors 109 + 127d onward, and its last
            // slot links to the next DIFAT sector or ends the chain.
            const std::uint64_t fat = kHeaderDifatSlots + d * kDifatSlotsPerSector + slot;
            sink.PutId(fat < layout.fatSectors ? static_cast<std::uint32_t>(layout.fatFirst + fat) : kFreeSector);
        }
        sink.PutId(d + 1 < layout.difatSectors ? static_cast<std::uint32_t>(layout.difatFirst + d + 1) : kEndOfChain);
    }
    // If any table write failed, no header is written.
    if (!sink.Finish())
        return false;

    // Header.
    std::array<std::uint8_t, kSectorBytes> header{};
    static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(header.data(), kSignature, sizeof kSignature);
    PutLe16(header.data() + 24, 0x3E);    // minor version
    PutLe16(header.data() + 26, 3);       // major version: 512-byte sectors
    PutLe16(header.data() + 28, 0xFFFE);  // little-endian
    PutLe16(header.data() + 30, 9);       // sector shift
    PutLe16(header.data() + 32, 6);       // mini sector shift
    PutLe32(header.data() + 44, static_cast<std::uint32_t>(layout.fatSectors));
    PutLe32(header.data() + 48, static_cast<std::uint32_t>(layout.directoryFirst));
    PutLe32(header.data() + 56, kMiniStreamCutoff);
    // Without a mini FAT, the header holds an end-of-chain mark in place of a sector.
    PutLe32(header.data() + 60, layout.miniFatSectors ? static_cast<std::uint32_t>(layout.miniFatFirst) : kEndOfChain);
    PutLe32(header.data() + 64, static_cast<std::uint32_t>(layout.miniFatSectors));
    PutLe32(header.data() + 68, layout.difatSectors ? static_cast<std::uint32_t>(layout.difatFirst) : kEndOfChain);
    PutLe32(header.data() + 72, static_cast<std::uint32_t>(layout.difatSectors));
    for (std::uint32_t slot = 0; slot < kHeaderDifatSlots; ++slot)
        PutLe32(header.data() + 76 + 4 * slot,
                slot < layout.fatSectors ? static_cast<std::uint32_t>(layout.fatFirst + slot) : kFreeSector);
    if (!PWriteAll(m_fd, header.data(), header.size(), 0))
        return false;
    // Cut off what an earlier, longer file or commit left behind.
    return ::ftruncate(m_fd, static_cast<off_t>(SectorOffset(layout.totalSectors))) == 0;
}

bool CompoundFileWriter::Close()
{
    if (m_closed)
        return m_closeResult;
    // Commit runs only once; a later Close returns its result without writing again.
    m_closeResult = Commit();
    m_closed = true;
    // The descriptor is closed even when Commit failed, and a failing close also makes the result
    // false.
    if (::close(m_fd) != 0)
        m_closeResult = false;
    m_fd = -1;
    return m_closeResult;
}

}  // namespace cfb
