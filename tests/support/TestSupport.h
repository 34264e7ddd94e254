// Shared helpers for the tests: the corpus of real Word documents, scratch
// folders and file fingerprints.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

// The corpus lives outside the project (../shared/corpus); tests that need it
// skip with this macro when it is not there.
#define QUORVEL_REQUIRE_CORPUS()                                                        \
    do {                                                                                \
        if (!::testsupport::HaveCorpus())                                               \
            GTEST_SKIP() << "corpus folder " << ::testsupport::CorpusDir()              \
                         << " is absent: tests on real Word documents are skipped";     \
    } while (0)

std::filesystem::path CorpusDir();
bool HaveCorpus();

struct CorpusEntry {
    std::filesystem::path file;  // absolute
    std::string name;            // as listed, e.g. "doc/poi_simple.doc"
    std::string kind;            // "doc" or "docx"
    std::uint64_t bytes = 0;
    std::string notes;
};

// Every row of MANIFEST.tsv; empty when the corpus is absent.
std::vector<CorpusEntry> CorpusManifest();

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// A fresh folder under the system temp folder, removed with everything in it
// when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Environment variables set (a value) or removed (nullopt) for the life of
// the object, then put back as they were.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_before;
};

// What must stay the same for a file the program only reads.
struct FileFingerprint {
    std::uintmax_t size = 0;
    std::int64_t mtimeNs = 0;
    std::uint64_t hash = 0;
    bool operator==(const FileFingerprint&) const = default;
};
FileFingerprint Fingerprint(const std::filesystem::path& file);

}  // namespace testsupport
