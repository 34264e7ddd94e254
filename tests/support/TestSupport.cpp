/*
 * Test helpers for finding the external document corpus and reading its manifest, moving whole
 * files in and out of byte vectors, making self-deleting temp folders, fingerprinting files and
 * swapping environment variables for a scope. CorpusManifest and HaveCorpus both resolve paths
 * through CorpusDir, so setting QUORVEL_CORPUS before either is called redirects both. ScratchDir
 * and ScopedEnvironment undo their effect in their destructors, so their lifetime bounds the
 * change.
 */
#include "TestSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

std::filesystem::path CorpusDir()
{
    // A set but empty QUORVEL_CORPUS counts as unset and falls back to the built-in folder.
    if (const char* env = std::getenv("QUORVEL_CORPUS"); env && *env)
        return env;
    return QUORVEL_CORPUS_DIR;
}

bool HaveCorpus()
{
    std::error_code ec;
    // The error_code overload turns a missing or unreadable folder into false instead of an
    // exception.
    return std::filesystem::is_regular_file(CorpusDir() / "MANIFEST.tsv", ec);
}

std::vector<CorpusEntry> CorpusManifest()
{
    std::vector<CorpusEntry> rows;
    std::ifstream in(CorpusDir() / "MANIFEST.tsv");
    std::string line;
    bool header = true;
    // If the manifest cannot be opened, the first getline fails and the result is empty.
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string col;
        while (std::getline(ss, col, '\t'))
            cols.push_back(col);
        // Short rows are dropped. A line ending in a tab with an empty ninth field also yields
        // only 8 columns, since getline returns no final empty token.
        if (cols.size() < 9)
            continue;
        CorpusEntry e;
        e.name = cols[0];
        e.file = CorpusDir() / cols[0];
        e.kind = cols[1];
        // stoull throws on a non-numeric size column, failing the calling test.
        e.bytes = std::stoull(cols[5]);
        e.notes = cols[8];
        rows.push_back(std::move(e));
    }
    return rows;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // istreambuf_iterator copies every byte unchanged, including whitespace that formatted
    // extraction would skip.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since writing to a failed stream
    // leaves it failed.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

ScratchDir::ScratchDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("quorvel-test-" + std::to_string(rd()));
        // create_directory returns false when the name already exists, which triggers another
        // random try. Other filesystem errors throw.
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch folder");
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    // The non-throwing overload keeps the destructor from throwing during stack unwinding.
    std::filesystem::remove_all(m_path, ec);
}

FileFingerprint Fingerprint(const std::filesystem::path& file)
{
    FileFingerprint fp;
    struct stat st {};
    // A file that cannot be stat'ed yields the all-zero fingerprint.
    if (::stat(file.c_str(), &st) != 0)
        return fp;
    fp.size = static_cast<std::uintmax_t>(st.st_size);
    // For example, 2 s and 5 ns give 2000000005.
    fp.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    std::ifstream in(file, std::ios::binary);
    char buf[65536];
    // The last short chunk makes read return false, but gcount is still positive, so it is hashed
    // too. A 70000-byte file is hashed as 65536 + 4464 bytes.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            h ^= static_cast<unsigned char>(buf[i]);
            h *= 1099511628211ull;
        }
    }
    fp.hash = h;
    return fp;
}

}  // namespace testsupport

namespace testsupport {

ScopedEnvironment::ScopedEnvironment(std::initializer_list<std::pair<const char*, std::optional<std::string>>> values)
{
    for (const auto& [name, value] : values) {
        const char* old = std::getenv(name);
        // The prior value is recorded before any change, so a name listed twice first records its
        // original value.
        m_before.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    // Restoring in reverse order means a repeated name ends at its earliest recorded value. With A
    // set to x and then y, A is restored to x, then to its original.
    for (auto it = m_before.rbegin(); it != m_before.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

}  // namespace testsupport
