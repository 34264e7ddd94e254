/*
 * Names are claimed under an exclusive flock on a ledger file of NUL-ended absolute paths. Claim
 * reads every claimed path, then tries stem, "stem (2)", "stem (3)"… until a name is neither in
 * the ledger nor on disk (or is on disk and force is set), and appends it. Reserve appends a path
 * under the same lock. The lock lasts one call, so the read and the append happen in one locked
 * span.
 */
#include "cli/CopyNames.h"

#include "platform/UniqueFd.h"
#include "platform/WriteAll.h"

#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A run claims one name per input; far more numbers than any folder holds
// copies of one title in one second.
constexpr unsigned kMostNumbers = 10'000;

// The ledger open and locked for the time of one claim.
class LockedLedger {
public:
    explicit LockedLedger(const std::filesystem::path& file)
        : m_fd(::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        // If open or flock fails, Usable() is false and both calls return failure without reading
        // or writing the ledger.
        m_locked = m_fd && ::flock(m_fd.Get(), LOCK_EX) == 0;
    }
    ~LockedLedger()
    {
        if (m_locked)
            ::flock(m_fd.Get(), LOCK_UN);
    }
    LockedLedger(const LockedLedger&) = delete;
    LockedLedger& operator=(const LockedLedger&) = delete;

    bool Usable() const { return m_locked; }

    // The paths claimed so far; each entry ends with a NUL, as a path may
    // hold any other byte.
    std::set<std::string> Entries() const
    {
        std::set<std::string> entries;
        std::string all, entry;
        char chunk[65536];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(m_fd.Get(), chunk, sizeof chunk, at);
            if (got <= 0)
                break;
            all.append(chunk, static_cast<std::size_t>(got));
            at += got;
        }
        // Bytes after the last NUL, such as an entry cut short, are never taken as an entry.
        for (char c : all) {
            if (c == '\0')
                entries.insert(std::exchange(entry, {}));
            else
                entry += c;
        }
        return entries;
    }

    bool Add(const std::filesystem::path& path) const
    {
        // Key makes "out/./a.doc" and "out/a.doc" one entry.
        const std::string entry = Key(path) + '\0';
        return platform::WriteAll(m_fd.Get(), entry.data(), entry.size());
    }

    // One spelling per file: absolute, "." and ".." taken out.
    static std::string Key(const std::filesystem::path& path)
    {
        std::error_code ec;
        return std::filesystem::absolute(path, ec).lexically_normal().string();
    }

private:
    platform::UniqueFd m_fd;
    bool m_locked = false;
};

bool Exists(const std::filesystem::path& path)
{
    struct stat info {};
    // Any lstat failure but ENOENT counts as taken, and lstat makes a dangling link count too.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace

// For example, ("a", 2, "doc") gives "a (2).doc", and ("a", 1, "") gives "a".
std::string NumberedName(const std::string& stem, unsigned n, const std::string& extension)
{
    std::string name = stem;
    if (n > 1)
        name += " (" + std::to_string(n) + ")";
    if (!extension.empty())
        name += "." + extension;
    return name;
}

std::optional<CopyClaim> CopyNames::Claim(const std::filesystem::path& folder, const std::string& stem,
                                          const std::string& extension, bool force) const
{
    const LockedLedger ledger(m_ledger);
    if (!ledger.Usable())
        return std::nullopt;
    const auto claimed = ledger.Entries();
    for (unsigned n = 1; n <= kMostNumbers; ++n) {
        const auto path = folder / NumberedName(stem, n, extension);
        if (claimed.contains(LockedLedger::Key(path)))
            continue;
        const bool there = Exists(path);
        if (there && !force)
            continue;
        // The entry is written while the lock is still held, so the next process to claim sees it.
        if (!ledger.Add(path))
            return std::nullopt;
        return CopyClaim{path, there};
    }
    return std::nullopt;
}

bool CopyNames::Reserve(const std::filesystem::path& path) const
{
    const LockedLedger ledger(m_ledger);
    return ledger.Usable() && ledger.Add(path);
}
