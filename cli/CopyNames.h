// The names a run gives its copies. Every copy gets a name that no other
// copy of the run has and no file had when it was claimed ("Repaired a
// 3-4-2025, 10-11-12 (2).doc" beside an earlier one): a copy the run wrote
// is never replaced, and an earlier file only with --force. The processes of
// one --jobs run share one ledger of the names claimed so far, a file each
// of them locks while it claims.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

struct CopyClaim {
    std::filesystem::path path;
    bool replaces = false;  // a file that was there before the run is to be replaced (--force)
};

class CopyNames {
public:
    // ledger: the run's list of claimed names (created when missing).
    explicit CopyNames(std::filesystem::path ledger) : m_ledger(std::move(ledger)) {}

    // A path in folder for the name stem + "." + extension, with " (2)",
    // " (3)", … before the extension while the name is taken; nullopt when
    // the ledger cannot be used or no number up to a bound is free.
    std::optional<CopyClaim> Claim(const std::filesystem::path& folder, const std::string& stem,
                                   const std::string& extension, bool force) const;

    // Marks a path as the run's own (the report, an explicit -o file), so
    // that no copy takes it.
    bool Reserve(const std::filesystem::path& path) const;

    const std::filesystem::path& Ledger() const { return m_ledger; }

private:
    std::filesystem::path m_ledger;
};

// "stem (n).ext"; n = 1 gives "stem.ext". extension empty: no dot.
std::string NumberedName(const std::string& stem, unsigned n, const std::string& extension);
