// Writes a new compound file (the structured-storage format of Word 97
// documents, version 3: 512-byte sectors, 64-byte mini sectors for streams
// under 4096 bytes) whose root holds named streams.
//
// Large streams go from the caller's buffer straight to the file, sector
// after sector, so a stream of hundreds of megabytes is never copied in
// memory. Small streams are kept until the next commit, which lays them out
// in the mini stream. A commit writes the tables that describe the file
// (mini stream, mini FAT, directory, FAT, DIFAT, header) behind the last
// large stream, so after every commit the file on disk is complete; the next
// large stream overwrites those tables and the next commit writes them again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cfb {

// Where the bytes of a stream can also be read from: a file open for
// reading and the offset of the first byte. The kernel then copies them
// file to file, which is several times faster than writing them from a
// mapping of that file.
struct SourceFile {
    int fd = -1;
    std::uint64_t offset = 0;
};

inline constexpr std::uint32_t kSectorBytes = 512;
inline constexpr std::uint32_t kMiniSectorBytes = 64;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
// The longest stream name a directory entry holds, in UTF-16 units.
inline constexpr std::size_t kMaxNameUnits = 31;

class CompoundFileWriter {
public:
    // Creates `path`, replacing a file of that name (never writing through
    // a symbolic link or into another link of the old file); null on
    // failure.
    static std::unique_ptr<CompoundFileWriter> Create(const std::filesystem::path& path);
    // Closes the file, committing what was written.
    ~CompoundFileWriter();
    CompoundFileWriter(const CompoundFileWriter&) = delete;
    CompoundFileWriter& operator=(const CompoundFileWriter&) = delete;

    // The root storage, as a parent for AddStorage and WriteStream.
    static constexpr std::uint32_t kRoot = 0;
    using Clsid = std::array<std::uint8_t, 16>;

    // Adds the stream `name` under the root with exactly `bytes`; a stream of
    // the same name (compared without case) is replaced. False when the
    // name is not a valid stream name, the stream is too large for the
    // format, or the file cannot be written.
    bool WriteStream(std::u16string_view name, std::span<const std::uint8_t> bytes);
    // The same, for bytes that are also found in `source` (the buffer stays
    // the reference: it is used wherever the file cannot be copied from).
    bool WriteStream(std::u16string_view name, std::span<const std::uint8_t> bytes, const SourceFile& source);
    // The same under the storage `parent` (kRoot or a value AddStorage gave).
    bool WriteStream(std::uint32_t parent, std::u16string_view name, std::span<const std::uint8_t> bytes);
    // Adds an empty storage `name` with class id `clsid` under `parent`; its
    // handle for later calls, or empty when the name is not valid, the
    // parent is not a storage, or the parent already holds that name.
    std::optional<std::uint32_t> AddStorage(std::uint32_t parent, std::u16string_view name, const Clsid& clsid);
    // The class id of the root storage (zero unless set).
    void SetRootClsid(const Clsid& clsid) { m_rootClsid = clsid; }
    // Makes the file on disk a complete compound file of the streams so far.
    bool Commit();
    // Commits and closes; later calls do nothing and return the first result.
    bool Close();

private:
    explicit CompoundFileWriter(int fd);

    struct Entry {
        std::u16string name;
        std::uint32_t parent = kRoot;
        bool isStorage = false;
        Clsid clsid{};
        std::uint64_t size = 0;
        bool inMiniStream = true;
        std::uint32_t firstSector = 0;        // large streams: first sector of their run
        std::vector<std::uint8_t> smallBytes; // small streams: their bytes until a commit
    };
    // A run of consecutive sectors in the data area, in file order.
    struct Run {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        bool live = true;  // false once its stream was replaced
    };

    Entry* FindEntry(std::uint32_t parent, std::u16string_view name);
    bool ValidParent(std::uint32_t parent) const;
    bool WriteStreamUnder(std::uint32_t parent, std::u16string_view name, std::span<const std::uint8_t> bytes,
                          const SourceFile& source);
    bool WriteLargeStream(Entry& entry, std::span<const std::uint8_t> bytes, const SourceFile* source);

    int m_fd = -1;
    bool m_closed = false;
    bool m_closeResult = true;
    std::uint32_t m_dataSectors = 0;  // sectors 0 .. m_dataSectors-1 hold large streams
    std::vector<Entry> m_entries;
    std::vector<Run> m_runs;
    Clsid m_rootClsid{};
};

// Directory order of two names: shorter first, then by upper-cased UTF-16
// units (the order readers binary-search the directory tree with).
int CompareNames(std::u16string_view a, std::u16string_view b);

}  // namespace cfb
