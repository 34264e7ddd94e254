// The office's reading of a rebuilt compound file: the text of a few real
// documents, rebuilt from carved streams after their allocation tables were
// destroyed, equals the text of the originals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CarvedFile.h"
#include "ChildProcess.h"
#include "support/TestSupport.h"
#include "docengine/StreamCarver.h"

namespace {

using namespace testsupport;

// Tests are skipped when nothing exists at this path, so the check runs only where the office is
// installed.
constexpr const char* kOffice = "/usr/bin/soffice";
// Exactly this many documents must qualify; a manifest with fewer fails at the ASSERT_EQ below
// rather than quietly testing less.
constexpr std::size_t kDocuments = 4;

// The number after "textchars=" in a manifest note; 0 when absent.
std::size_t TextChars(const std::string& notes)
{
    // "textchars=" is ten characters, so at + 10 points at the digits and strtoul stops at the
    // first non-digit: "textchars=2500 fib@512=yes" gives 2500, and no digits there also give 0.
    const auto at = notes.find("textchars=");
    return at == std::string::npos ? 0 : std::strtoul(notes.c_str() + at + 10, nullptr, 10);
}

// The first few documents in Word's usual layout with a good deal of text,
// so that a lost or garbled piece shows.
std::vector<CorpusEntry> SomeDocsWithText()
{
    constexpr std::size_t kMinChars = 1000;
    std::vector<CorpusEntry> docs;
    for (const CorpusEntry& entry : CorpusManifest())
        if (entry.kind == "doc" && entry.notes.find("fib@512=yes") != std::string::npos
            && TextChars(entry.notes) >= kMinChars && docs.size() < kDocuments)
            docs.push_back(entry);
    return docs;
}

// Keeps the first 44 header bytes and fills bytes 44 to 511 with 0xEE, so the header's directory
// start and FAT list lead nowhere while every sector after the header, the directory included,
// stays as it was; the image must hold at least 512 bytes.
std::vector<std::uint8_t> WithoutAllocationTables(std::vector<std::uint8_t> image)
{
    for (std::size_t at = 44; at < 512; ++at)
        image[at] = 0xEE;
    return image;
}

// The bytes unchanged as a string, so the comparison below is byte for byte, with no decoding.
std::string ReadText(const std::filesystem::path& file)
{
    const auto bytes = ReadFileBytes(file);
    return {bytes.begin(), bytes.end()};
}

TEST(CorpusOfficeText, RebuiltFilesReadAsTheOriginals)
{
    QUORVEL_REQUIRE_CORPUS();
    if (!std::filesystem::exists(kOffice))
        GTEST_SKIP() << kOffice << " is not installed";
    const auto docs = SomeDocsWithText();
    ASSERT_EQ(docs.size(), kDocuments);

    ScratchDir dir;
    // Rebuilt files carry ".rebuilt" in their stem, so "a.doc" converts to "out/a.txt" and
    // "in/a.rebuilt.doc" to "out/a.rebuilt.txt", side by side in one folder.
    std::filesystem::create_directory(dir / "in");
    std::filesystem::create_directory(dir / "out");
    // One run converts every file appended below; the profile inside the scratch folder keeps the
    // office away from any user profile.
    std::vector<std::string> argv = {kOffice,
                                     "--headless",
                                     "--norestore",
                                     "-env:UserInstallation=file://" + (dir / "profile").string(),
                                     "--convert-to",
                                     "txt:Text",
                                     "--outdir",
                                     (dir / "out").string()};
    std::vector<FileFingerprint> before;
    for (const CorpusEntry& doc : docs) {
        SCOPED_TRACE(doc.name);
        before.push_back(Fingerprint(doc.file));
        // The damage is done to a copy in memory; the corpus file is only read, which the
        // fingerprint check at the end confirms.
        const auto damaged = WithoutAllocationTables(ReadFileBytes(doc.file));
        const auto streams = CarveStreams(damaged);
        ASSERT_TRUE(streams && streams->table);
        const auto stem = doc.file.stem().string();
        ASSERT_TRUE(WriteCarvedFile(damaged, *streams, dir / "in" / (stem + ".rebuilt.doc")));
        argv.push_back(doc.file.string());
        argv.push_back((dir / "in" / (stem + ".rebuilt.doc")).string());
    }

    ASSERT_EQ(RunProgram(argv), 0);

    for (std::size_t i = 0; i < docs.size(); ++i) {
        SCOPED_TRACE(docs[i].name);
        const auto stem = docs[i].file.stem().string();
        const auto original = dir / "out" / (stem + ".txt");
        const auto rebuilt = dir / "out" / (stem + ".rebuilt.txt");
        ASSERT_TRUE(std::filesystem::exists(original));
        ASSERT_TRUE(std::filesystem::exists(rebuilt)) << "the office could not read the rebuilt file";
        const std::string text = ReadText(original);
        // Keeps a near-empty conversion from making the equality below trivial: textchars=2500
        // needs at least 1250 bytes of text.
        EXPECT_GE(text.size(), TextChars(docs[i].notes) / 2);
        EXPECT_EQ(ReadText(rebuilt), text);
        EXPECT_EQ(Fingerprint(docs[i].file), before[i]);
    }
}

}  // namespace
