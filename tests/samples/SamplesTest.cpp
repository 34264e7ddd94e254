// The bundled samples are what the generator makes, and each is damaged the
// way the repair expects to meet it: the structures wiped, the content kept.
#include "samples/tools/SampleDocuments.h"

#include "docengine/WordHeaderInfo.h"
#include "docengine/WordStructure.h"
#include "job/FileSignatures.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// The committed samples, in the samples folder under QUORVEL_SOURCE_DIR.
const std::filesystem::path kSamples = std::filesystem::path(QUORVEL_SOURCE_DIR) / "samples";

bool Contains(const samples::Bytes& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// ASCII to UTF-16LE by following each char with a zero byte; std::string keeps the embedded zeros,
// so the search matches them.
bool ContainsUtf16(const samples::Bytes& bytes, const std::string& ascii)
{
    std::string wide;
    for (char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return Contains(bytes, wide);
}

// Byte for byte: regenerating and damaging must give the committed files exactly, so any change to
// the generator shows here until the samples are made again.
TEST(Samples, TheCommittedSamplesAreWhatTheGeneratorMakes)
{
    testsupport::ScratchDir scratch;
    EXPECT_EQ(testsupport::ReadFileBytes(kSamples / "damaged-letter.doc"),
              samples::DamageDocument(samples::IntactDocument(scratch.path())));
    EXPECT_EQ(testsupport::ReadFileBytes(kSamples / "damaged-letter.docx"),
              samples::DamagePackage(samples::IntactPackage()));
}

TEST(Samples, TheBinaryDocumentLosesItsDirectoryButKeepsItsText)
{
    testsupport::ScratchDir scratch;
    const auto intact = samples::IntactDocument(scratch.path());
    const auto damaged = samples::DamageDocument(intact);
    // At least 2560 bytes keeps the 23 bytes read at 0x600 inside the image; equal sizes show that
    // the damage overwrites and does not cut.
    ASSERT_GE(damaged.size(), 2560u);
    ASSERT_EQ(damaged.size(), intact.size());

    for (const auto* bytes : {&intact, &damaged}) {
        WordHeaderInfo header;
        DamagedFileInfo info;
        // Both images still pass the compound header check and the Word signature check, and both
        // keep their text at 0x600 and in the body.
        EXPECT_EQ(CheckCompoundHeader(ByteImage(*bytes), header, info), 1);
        EXPECT_TRUE(HasWordSignature(ByteImage(*bytes)));
        EXPECT_EQ(std::string(bytes->begin() + 0x600, bytes->begin() + 0x600 + 23), "Quorvel sample document");
        EXPECT_TRUE(Contains(*bytes, "The Quorvel team\r"));
    }
    EXPECT_TRUE(ContainsUtf16(intact, "WordDocument"));
    // Directory entry names are stored in UTF-16; finding none in the damaged image shows the
    // directory was wiped.
    EXPECT_FALSE(ContainsUtf16(damaged, "WordDocument")) << "the directory is wiped";
    EXPECT_FALSE(ContainsUtf16(damaged, "Root Entry"));
}

TEST(Samples, ThePackageLosesItsDirectoryButKeepsItsEntries)
{
    const auto intact = samples::IntactPackage();
    const auto damaged = samples::DamagePackage(intact);
    ASSERT_GE(damaged.size(), 2560u);
    EXPECT_LT(damaged.size(), intact.size());
    // damaged is a prefix of intact: std::equal walks damaged's length against the start of
    // intact.
    EXPECT_TRUE(std::equal(damaged.begin(), damaged.end(), intact.begin())) << "only cut, nothing changed";
    EXPECT_TRUE(StartsWithZipLocalHeader(ByteImage(damaged)));
    // The zip end-of-central-directory and central-directory signatures. Both are gone from the
    // damaged package, while a local header still starts it and the entry name and text remain.
    const std::string endRecord = "PK\x05\x06", directoryRecord = "PK\x01\x02";
    EXPECT_TRUE(Contains(intact, endRecord));
    EXPECT_FALSE(Contains(damaged, endRecord));
    EXPECT_FALSE(Contains(damaged, directoryRecord));
    EXPECT_TRUE(Contains(damaged, "word/document.xml"));
    EXPECT_TRUE(Contains(damaged, "The Quorvel team</w:t>"));
}

}  // namespace
