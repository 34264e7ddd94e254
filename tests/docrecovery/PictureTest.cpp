// The pictures of the text strategies against the recording fake Word:
// which picture record each anchor receives, which files are written into
// the picture folder and which stay there, the header picture, the chunked
// record scan and the rejected records, the piecewise file writer, and the
// cleanup of the picture folder.
#include "docengine/DocRecoveryEngine.h"
#include "docengine/ImageBuilder.h"
#include "docengine/PictureRecordSignatures.h"
#include "docengine/PictureTree.h"
#include "fakes/FakeWord.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ImageBuilder;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

constexpr std::size_t kSector = 512;
constexpr std::size_t kTextStart = 0x600;  // sector 3
constexpr std::size_t kChunk = 0x7E00;
constexpr std::uint32_t kUncarvable = 0xFFFFFF00;  // a WordDocument longer than any test file

constexpr std::uint32_t kPng = 0x006E1EF0;
constexpr std::uint32_t kPngTwoIds = 0x106E1EF0;
constexpr std::uint32_t kJpeg = 0x206E1DF0;
constexpr std::uint32_t kEmf = 0x403D1AF0;
constexpr std::uint32_t kWmf = 0x60211BF0;

std::uint32_t HeaderBytesOf(std::uint32_t signature)
{
    return wordfile::PictureRecordKindOf(signature).value().headerBytes;
}

void Put(Bytes& image, std::size_t at, const Bytes& bytes)
{
    ASSERT_LE(at + bytes.size(), image.size());
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// Picture data that never holds a record signature (no byte 0xF0), ending
// as the kind's pictures end: the CRC of a PNG end chunk, a JPEG end marker,
// or (metafiles) nothing special.
Bytes PictureData(std::uint32_t signature, std::size_t size, std::uint8_t seed)
{
    Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>((i * 131 + i / 251 + seed) % 0xEF + 1);
    const auto extension = wordfile::PictureRecordKindOf(signature).value().extension;
    if (extension == "PNG" && size >= 4)
        std::copy_n(Bytes{0xAE, 0x42, 0x60, 0x82}.begin(), 4, data.end() - 4);
    if (extension == "JPG" && size >= 2)
        std::copy_n(Bytes{0xFF, 0xD9}.begin(), 2, data.end() - 2);
    return data;
}

// A picture record: signature, length, the kind's header bytes, data.
Bytes Record(std::uint32_t signature, const Bytes& data, std::optional<std::uint32_t> length = std::nullopt)
{
    const std::uint32_t header = HeaderBytesOf(signature);
    const std::uint32_t recLen = length.value_or(header + static_cast<std::uint32_t>(data.size()));
    Bytes out = {static_cast<std::uint8_t>(signature >> 24), static_cast<std::uint8_t>(signature >> 16),
                 static_cast<std::uint8_t>(signature >> 8), static_cast<std::uint8_t>(signature)};
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(recLen >> (8 * i)));
    out.insert(out.end(), header, 0x11);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A Word-layout image that cannot be carved, so the text strategies run:
// compound header, a Word 97 FIB with the given story counts, zero bytes
// elsewhere.
Bytes DocumentImage(std::size_t size, std::initializer_list<std::uint32_t> counts)
{
    return ImageBuilder(size, 0).CompoundHeader().Fib(counts).CbMac(kUncarvable).bytes();
}

// 8-bit text at sector 3, its length the main story count; pictures from
// sector 4 on are behind the text.
Bytes EightBitDocument(std::size_t size, const std::string& text)
{
    Bytes image = DocumentImage(size, {static_cast<std::uint32_t>(text.size()), 0, 0, 0, 0, 0, 0, 0});
    Put(image, kTextStart, Bytes(text.begin(), text.end()));
    return image;
}

// 16-bit text at sector 3 whose story count does not end where the text
// does, so the sector-by-sector strategy runs.
Bytes SixteenBitDocument(std::size_t size, const std::string& text)
{
    Bytes image = DocumentImage(size, {1, 0, 0, 0, 0, 0, 0, 0});
    Bytes wide;
    for (const char c : text) {
        wide.push_back(static_cast<std::uint8_t>(c));
        wide.push_back(0);
    }
    Put(image, kTextStart, wide);
    return image;
}

// A private temporary folder under a scratch TMPDIR, and the fake Word.
class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTmp = old;
        setenv("TMPDIR", scratch.path().c_str(), 1);
        folder = platform::RunFolder().path;  // where this process repairs
        ASSERT_FALSE(folder.empty());
        pictureFolder = folder / workfiles::kPictureFolder;
        g_repairRunning.store(1);
    }
    void TearDown() override
    {
        DestroyDocEngine();
        g_repairRunning.store(0);
        if (m_oldTmp)
            setenv("TMPDIR", m_oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

    bool Repair(const Bytes& image) { return CreateJobDocEngine()->Repair(image); }
    const DocEngineState& State() { return CurrentDocEngine()->State(); }

    std::vector<fakeword::FakePicture> Placed()
    {
        const auto document = fake.LastDocument();
        return document ? document->model.Pictures() : std::vector<fakeword::FakePicture>{};
    }
    Names PlacedNames()
    {
        Names names;
        for (const auto& picture : Placed())
            names.push_back(picture.file.filename().string());
        return names;
    }
    // For each picture placed, how many TypeText calls came before it: the
    // n-th anchor of text whose segments are all typed places after n.
    std::vector<std::size_t> TypedBeforeEachPicture()
    {
        std::vector<std::size_t> out;
        std::size_t typed = 0;
        for (const auto& call : fake.Journal().Calls()) {
            if (call.object == "Selection" && call.member == "TypeText")
                ++typed;
            if (call.object == "InlineShapes" && call.member == "AddPicture")
                out.push_back(typed);
        }
        return out;
    }
    Names FolderNames()
    {
        Names names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(pictureFolder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::ScratchDir scratch;
    std::filesystem::path folder;
    std::filesystem::path pictureFolder;
    fakeword::FakeWord fake;

private:
    std::optional<std::string> m_oldTmp;
};

// ---- anchors and records, paired by number ---------------------------------

struct PlacementCase {
    const char* name;
    Bytes image;
    Names placed;                      // file names, in the order placed
    std::vector<std::size_t> after;    // TypeText calls before each placement
    std::vector<Bytes> bytes;          // what each placed file held
    Names leftInFolder;                // picture files still there after the run
    std::int32_t anchors;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

constexpr const char* kThreeAnchors = "a\x01" "b\x01" "c\x01" "d\r";

PlacementCase TwoPngsTwoAnchors()
{
    Bytes image = EightBitDocument(64 * kSector, "a\x01" "b\x01" "c\r");
    const Bytes first = PictureData(kPng, 700, 1);
    const Bytes second = PictureData(kPngTwoIds, 300, 2);
    Put(image, 4 * kSector + 10, Record(kPng, first));
    Put(image, 8 * kSector + 3, Record(kPngTwoIds, second));
    return {"TwoPngsTwoAnchorsPlacedAndDeleted", image, {"1.PNG", "2.PNG"}, {1, 2}, {first, second}, {}, 2};
}

// A record between two pictures that is not taken, for each reason a record
// is not taken: the second anchor finds picture 3 waiting, the third places it.
PlacementCase RejectedBetween(const char* name, const Bytes& rejected, bool nonZeroAfter)
{
    Bytes image = EightBitDocument(64 * kSector, kThreeAnchors);
    const Bytes first = PictureData(kPng, 200, 3);
    const Bytes third = PictureData(kJpeg, 260, 4);
    Put(image, 4 * kSector, Record(kPng, first));
    Put(image, 6 * kSector, rejected);
    if (nonZeroAfter)
        Put(image, 6 * kSector + rejected.size(), {1, 2, 3, 4});
    Put(image, 9 * kSector, Record(kJpeg, third));
    return {name, image, {"1.PNG", "3.JPG"}, {1, 3}, {first, third}, {}, 3};
}

PlacementCase LengthPastTheFile()
{
    return RejectedBetween("RecordLengthPastTheFileIsRejected", Record(kPng, PictureData(kPng, 40, 5), 0x7FFFFFF0),
                           false);
}

PlacementCase EndUnlikeAPicture()
{
    Bytes data = PictureData(kPng, 100, 6);
    data.back() = 0x00;  // no PNG end, and non-zero bytes follow
    return RejectedBetween("EndUnlikeAPictureIsRejected", Record(kPng, data), true);
}

PlacementCase HeaderLongerThanTheRecord()
{
    // Length 10 with 17 header bytes: followed by zero bytes, the end alone
    // would pass.
    Bytes record = Record(kPng, {}, 10);
    record.resize(8 + 10);
    return RejectedBetween("HeaderLongerThanTheRecordIsRejected", record, false);
}

// The record's end check reads past the end of the file: the scan goes on at
// the next chunk, where the third picture lies.
PlacementCase EndCheckPastTheFile()
{
    const std::size_t size = 4 * kSector + 2 * kChunk;
    Bytes image = EightBitDocument(size, kThreeAnchors);
    const Bytes first = PictureData(kPng, 200, 7);
    const Bytes third = PictureData(kPng, 300, 8);
    Put(image, 4 * kSector, Record(kPng, first));
    Put(image, 6 * kSector, Record(kPng, Bytes(40, 0x22), static_cast<std::uint32_t>(size - 6 * kSector)));
    Put(image, 3 * kSector + kChunk + 40, Record(kPng, third));
    return {"EndCheckPastTheFileIsRejected", image, {"1.PNG", "3.PNG"}, {1, 3}, {first, third}, {}, 3};
}

// A metafile at the cursor: written, not placed, and the cursor moves on.
PlacementCase MetafileAtTheCursor()
{
    Bytes image = EightBitDocument(64 * kSector, "a\x01" "b\x01" "c\r");
    const Bytes png = PictureData(kPng, 500, 9);
    Put(image, 4 * kSector, Record(kEmf, PictureData(kEmf, 300, 10)));
    Put(image, 7 * kSector, Record(kPng, png));
    return {"MetafileAtTheCursorIsPassedOver", image, {"2.PNG"}, {2}, {png}, {"1.EMF"}, 2};
}

// Records that start before the text's end are not the text's pictures.
PlacementCase RecordsBeforeTheTextEnd()
{
    std::string text(3 * kSector, 'x');
    text[10] = '\x01';
    text.back() = '\r';
    Bytes image = EightBitDocument(64 * kSector, text);
    const Bytes later = PictureData(kPng, 400, 11);
    Put(image, 4 * kSector, Record(kPng, PictureData(kPng, 64, 12)));  // inside the text's sectors
    Put(image, 10 * kSector, Record(kPng, later));
    return {"ScanStartsBehindTheText", image, {"1.PNG"}, {1}, {later}, {}, 1};
}

// 16-bit text: the scan starts at sector 4 and the file stays.
PlacementCase SixteenBitText()
{
    Bytes image = SixteenBitDocument(64 * kSector, "Hello\x01World");
    const Bytes png = PictureData(kPng, 600, 13);
    Put(image, 5 * kSector + 8, Record(kPng, png));
    return {"SixteenBitTextKeepsTheFile", image, {"1.PNG"}, {1}, {png}, {"1.PNG"}, 1};
}

// 8-bit text met by the sector-by-sector strategy: the scan starts at
// sector 7, so the record in sector 6 is not counted.
PlacementCase EightBitSectorInTheSectorScan()
{
    // The story count ends inside the text, not at a mark.
    Bytes image = DocumentImage(64 * kSector, {5, 0, 0, 0, 0, 0, 0, 0});
    const std::string text = "Plain\x01texts\r";  // even: no zero byte inside the measured text
    Put(image, kTextStart, Bytes(text.begin(), text.end()));
    const Bytes png = PictureData(kPng, 600, 14);
    Put(image, 6 * kSector, Record(kPng, PictureData(kPng, 90, 15)));
    Put(image, 9 * kSector, Record(kPng, png));
    return {"EightBitSectorScansFromSectorSeven", image, {"1.PNG"}, {1}, {png}, {}, 1};
}

// A record running past the end of a chunk: the scan goes on at the next
// chunk boundary, which lies inside that record; a record there is found
// and numbered before the one behind it.
PlacementCase RecordPastTheChunk()
{
    Bytes image = EightBitDocument(3 * kSector + 3 * kChunk, kThreeAnchors);
    const std::size_t nextChunk = 3 * kSector + kChunk;
    const Bytes inside = PictureData(kPng, 200, 16);
    Bytes spanning = PictureData(kPng, 3000, 17);
    const Bytes innerRecord = Record(kPng, inside);
    // The inner record sits 100 bytes into the next chunk, zero bytes behind it.
    const std::size_t spanningAt = nextChunk - 1000;
    const std::size_t innerInData = 1000 + 100 - 8 - HeaderBytesOf(kPng);
    std::copy(innerRecord.begin(), innerRecord.end(), spanning.begin() + static_cast<std::ptrdiff_t>(innerInData));
    std::fill_n(spanning.begin() + static_cast<std::ptrdiff_t>(innerInData + innerRecord.size()), 4, 0);
    Put(image, spanningAt, Record(kPng, spanning));
    const Bytes behind = PictureData(kJpeg, 333, 18);
    Put(image, nextChunk + 5000, Record(kJpeg, behind));
    return {"RecordPastTheChunkResumesAtTheChunkBoundary", image, {"1.PNG", "2.PNG", "3.JPG"}, {1, 2, 3},
            {spanning, inside, behind}, {}, 3};
}

// A picture of more than 10 MiB, written in pieces.
PlacementCase LargePicture()
{
    const std::size_t dataSize = 0xA00000 + 12345;
    Bytes image = EightBitDocument(16 * kSector + dataSize + 4 * kSector, "big\x01picture\r");
    const Bytes data = PictureData(kJpeg, dataSize, 19);
    Put(image, 5 * kSector + 7, Record(kJpeg, data));
    return {"PictureOverTenMiBIsByteIdentical", image, {"1.JPG"}, {1}, {data}, {}, 1};
}

PlacementCase NoRecords()
{
    return {"NoRecordsAnchorsOnlyCounted", EightBitDocument(64 * kSector, kThreeAnchors), {}, {}, {}, {}, 3};
}

class PlacementCases : public Pictures, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementCases, EachAnchorReceivesThePictureOfItsNumber)
{
    const PlacementCase& c = GetParam();

    ASSERT_TRUE(Repair(c.image));

    EXPECT_EQ(PlacedNames(), c.placed);
    EXPECT_EQ(TypedBeforeEachPicture(), c.after);
    EXPECT_EQ(State().anchorCount, c.anchors);
    const auto placed = Placed();
    ASSERT_EQ(placed.size(), c.bytes.size());
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(placed[i].bytes == c.bytes[i]) << "picture " << i << " differs from the record's data";
        EXPECT_EQ(placed[i].file.parent_path(), pictureFolder);  // a full path into the picture folder
        EXPECT_FALSE(placed[i].linkToFile);
        EXPECT_TRUE(placed[i].saveWithDocument);
    }
    EXPECT_EQ(FolderNames(), c.leftInFolder);
    // The tree went with the finished document.
    EXPECT_EQ(State().pictureRoot, nullptr);
    EXPECT_EQ(State().pictureCursor, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, PlacementCases,
                         ::testing::Values(TwoPngsTwoAnchors(), LengthPastTheFile(), EndUnlikeAPicture(),
                                           HeaderLongerThanTheRecord(), EndCheckPastTheFile(), MetafileAtTheCursor(),
                                           RecordsBeforeTheTextEnd(), SixteenBitText(),
                                           EightBitSectorInTheSectorScan(), RecordPastTheChunk(), LargePicture(),
                                           NoRecords()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the header picture ----------------------------------------------------

struct HeaderCase {
    const char* name;
    std::uint32_t firstKind;
    Names placed;
};

void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HeaderCases : public Pictures, public ::testing::WithParamInterface<HeaderCase> {};

// Main text with one anchor, then a header story holding a drawn object.
// The header's anchor takes picture 1 at the very start of the document;
// the body's anchor is the second and takes picture 2.
TEST_P(HeaderCases, HeaderTakesTheFirstPictureAtTheStart)
{
    const HeaderCase& c = GetParam();
    const std::string body = "Body\x01more\r";
    const std::string header = "\x08\r";
    Bytes image = DocumentImage(64 * kSector, {static_cast<std::uint32_t>(body.size()), 0,
                                               static_cast<std::uint32_t>(header.size()), 0, 0, 0, 0, 0});
    const std::string text = body + header;
    Put(image, kTextStart, Bytes(text.begin(), text.end()));
    const Bytes first = PictureData(c.firstKind, 400, 20);
    const Bytes second = PictureData(kPng, 500, 21);
    Put(image, 5 * kSector, Record(c.firstKind, first));  // the header's scan starts at sector 5
    Put(image, 8 * kSector, Record(kPng, second));

    ASSERT_TRUE(Repair(image));

    EXPECT_EQ(PlacedNames(), c.placed);
    EXPECT_EQ(TypedBeforeEachPicture(), (std::vector<std::size_t>{0, 1}));
    const auto placed = Placed();
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].block, 0u);
    EXPECT_EQ(placed[0].offset, 0u);
    EXPECT_TRUE(placed[0].bytes == first);
    EXPECT_TRUE(placed[1].bytes == second);
    EXPECT_EQ(State().anchorCount, 3);  // the header, the body's anchor, the header story's own
    EXPECT_EQ(FolderNames(), Names{c.placed[0]});  // the header's file stays
}

INSTANTIATE_TEST_SUITE_P(Table, HeaderCases,
                         ::testing::Values(HeaderCase{"EmfLogo", kEmf, {"1.EMF", "2.PNG"}},
                                           HeaderCase{"WmfLogo", kWmf, {"1.WMF", "2.PNG"}},
                                           HeaderCase{"RasterLogo", kJpeg, {"1.JPG", "2.PNG"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the picture folder ------------------------------------------------------

TEST_F(Pictures, PictureFolderIsPrivateAndItsFilesTooAndCleanupRemovesThem)
{
    Bytes image = EightBitDocument(64 * kSector, "a\x01" "b\x01" "c\r");
    Put(image, 4 * kSector, Record(kWmf, PictureData(kWmf, 300, 22)));
    Put(image, 7 * kSector, Record(kPng, PictureData(kPng, 300, 23)));
    ASSERT_TRUE(Repair(image));

    EXPECT_EQ(PlacedNames(), Names{"2.PNG"});
    ASSERT_EQ(FolderNames(), Names{"1.WMF"});
    struct stat st{};
    ASSERT_EQ(::lstat(pictureFolder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat((pictureFolder / "1.WMF").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    workfiles::DeleteWorkFiles(folder);
    EXPECT_FALSE(std::filesystem::exists(pictureFolder));
}

TEST_F(Pictures, LinksInThePicturesPlaceAreNeverFollowed)
{
    const auto elsewhere = scratch.path() / "elsewhere";
    std::filesystem::create_directory(elsewhere);
    const Bytes bytes = PictureData(kPng, 100, 24);

    // The folder itself a link: nothing is written anywhere.
    std::filesystem::create_directory_symlink(elsewhere, pictureFolder);
    pictures::PictureFolder linked(pictureFolder);
    EXPECT_FALSE(linked.Write(u"1.PNG", bytes));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    // Cleanup takes the link away, not what it points to.
    const auto kept = elsewhere / "kept";
    testsupport::WriteFileBytes(kept, bytes);
    workfiles::DeleteWorkFiles(folder);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(pictureFolder)));
    EXPECT_TRUE(std::filesystem::exists(kept));

    // A link in a picture file's place: the write fails, its target stays.
    std::filesystem::create_directory(pictureFolder);
    std::filesystem::create_symlink(kept, pictureFolder / "2.PNG");
    pictures::PictureFolder real(pictureFolder);
    EXPECT_FALSE(real.Write(u"2.PNG", PictureData(kPng, 10, 25)));
    EXPECT_EQ(testsupport::ReadFileBytes(kept), bytes);
    EXPECT_TRUE(real.Write(u"3.PNG", bytes));
    EXPECT_EQ(testsupport::ReadFileBytes(pictureFolder / "3.PNG"), bytes);
}

// Any piece size gives the same file as one write.
TEST_F(Pictures, PiecesMakeTheSameFileAsOneWrite)
{
    const Bytes bytes = PictureData(kPng, 10007, 26);
    pictures::PictureFolder target(pictureFolder);
    for (const std::uint64_t piece : {1ull, 7ull, 4096ull, 10007ull, 0xA00000ull}) {
        const std::u16string name = u"piece.PNG";
        ASSERT_TRUE(target.Write(name, bytes, piece)) << piece;
        EXPECT_EQ(testsupport::ReadFileBytes(pictureFolder / "piece.PNG"), bytes) << piece;
    }
    // A shorter picture under an older name replaces it whole.
    ASSERT_TRUE(target.Write(u"piece.PNG", Bytes(3, 9)));
    EXPECT_EQ(testsupport::ReadFileBytes(pictureFolder / "piece.PNG"), Bytes(3, 9));
}

// ---- the tree ------------------------------------------------------------------

// A damaged file can hold a great many records: the row of picture nodes
// is released without one nested call per node.
TEST(PictureTree, LongRowOfNodesIsReleasedWithoutRecursion)
{
    auto root = std::make_unique<CNode>(u"Root");
    CNode& folder = pictures::AddFolder(*root);
    std::unique_ptr<CNode>* link = &folder.firstChild;
    for (int i = 0; i < 500'000; ++i) {
        *link = std::make_unique<CNode>();
        link = &(*link)->nextSibling;
    }
    root.reset();
    SUCCEED();
}

TEST(PictureTree, FoldersGoToTheHeadOfTheRoot)
{
    CNode root(u"Root");
    CNode& first = pictures::AddFolder(root);
    first.firstChild = std::make_unique<CNode>(u"1.PNG");
    CNode& second = pictures::AddFolder(root);
    EXPECT_EQ(root.firstChild.get(), &second);
    EXPECT_EQ(second.nextSibling.get(), &first);
    EXPECT_EQ(second.name, u"Image");
    EXPECT_EQ(second.firstChild, nullptr);
}

struct NameCase {
    std::u16string name;
    std::int32_t anchor;
    bool matches;
    bool metafile;
};

TEST(PictureTree, NamesAgainstAnchorsAndTheMetafileGroup)
{
    const std::vector<NameCase> cases = {
        {u"3.PNG", 3, true, false},  {u"3.PNG", 2, false, false}, {u"13.JPG", 3, false, false},
        {u"1.EMF", 1, true, true},   {u"2.WMF", 2, true, true},   {u"4.PIC", 4, true, true},
        {u"5.DIB", 5, true, true},   {u"6.TIF", 6, true, false},  {u"7.emf", 7, true, false},
        {u"03.PNG", 3, false, false},
    };
    for (const auto& c : cases) {
        const std::string label(c.name.begin(), c.name.end());
        EXPECT_EQ(pictures::NameMatchesAnchor(c.name, c.anchor), c.matches) << label << " / " << c.anchor;
        EXPECT_EQ(pictures::IsMetafileName(c.name), c.metafile) << label;
    }
}

// Every kind is found with its extension and header length, the data cut
// where the header ends; a cancelled walk says so.
TEST(PictureTree, EveryKindIsFoundWithItsExtensionAndData)
{
    Bytes image(8 * kSector + 16 * 200, 0);
    std::vector<Bytes> data;
    std::size_t at = 2 * kSector;
    for (const auto& kind : wordfile::kPictureRecordKinds) {
        data.push_back(PictureData(kind.signature, 100, static_cast<std::uint8_t>(at)));
        const Bytes record = Record(kind.signature, data.back());
        Put(image, at, record);
        at += record.size() + 4;  // four zero bytes behind each
    }
    CNode root(u"Root");
    CNode& folder = pictures::AddFolder(root);
    std::int32_t counter = 0;
    ASSERT_TRUE(pictures::ScanPictureRecords(image, 2, counter, folder, nullptr));
    EXPECT_EQ(counter, 16);

    std::size_t i = 0;
    for (const CNode* node = folder.firstChild.get(); node; node = node->nextSibling.get(), ++i) {
        ASSERT_LT(i, wordfile::kPictureRecordKinds.size());
        const std::string expected = std::to_string(i + 1) + "." + std::string(wordfile::kPictureRecordKinds[i].extension);
        EXPECT_EQ(node->name, std::u16string(expected.begin(), expected.end()));
        EXPECT_LT(node->dataOffset, kSector);
        const auto bytes = pictures::PictureBytes(image, *node);
        EXPECT_TRUE(Bytes(bytes.begin(), bytes.end()) == data[i]) << expected;
    }
    EXPECT_EQ(i, wordfile::kPictureRecordKinds.size());

    std::atomic<std::int32_t> cancelled{0};
    CNode& again = pictures::AddFolder(root);
    EXPECT_FALSE(pictures::ScanPictureRecords(image, 2, counter, again, &cancelled));
    EXPECT_EQ(again.firstChild, nullptr);
}

// The last chunk of a file whose size is not a whole number of sectors is
// scanned once: its records are not counted twice.
// Nothing but tiny records that pass for pictures: the folder stops at its
// bound, whatever the file's size, also over several scans.
TEST(PictureTree, AFileOfTinyRecordsFillsTheFolderOnlyToItsBound)
{
    const Bytes record = Record(kPng, PictureData(kPng, 8, 1));
    Bytes image(5 * kSector, 0);
    while (image.size() < 2 * kSector + (pictures::kMostPictures + 1000) * record.size())
        image.insert(image.end(), record.begin(), record.end());
    image.resize((image.size() / kSector + 1) * kSector, 0);
    CNode root(std::u16string(pictures::kRootName));
    CNode& folder = pictures::AddFolder(root);
    std::int32_t counter = 0;
    ASSERT_TRUE(pictures::ScanPictureRecords(image, 5, counter, folder, nullptr));
    ASSERT_TRUE(pictures::ScanPictureRecords(image, 5, counter, folder, nullptr));
    std::size_t nodes = 0;
    for (const CNode* n = folder.firstChild.get(); n; n = n->nextSibling.get())
        ++nodes;
    EXPECT_EQ(nodes, pictures::kMostPictures);
    EXPECT_EQ(folder.firstChild->name, u"1.PNG");
}

TEST(PictureTree, ShortLastChunkIsScannedOnce)
{
    Bytes image(2 * kSector + 1000, 0);
    Put(image, 2 * kSector + 700, Record(kPng, PictureData(kPng, 60, 27)));
    CNode folder(u"Image");
    std::int32_t counter = 0;
    ASSERT_TRUE(pictures::ScanPictureRecords(image, 2, counter, folder, nullptr));
    EXPECT_EQ(counter, 1);
    ASSERT_NE(folder.firstChild, nullptr);
    EXPECT_EQ(folder.firstChild->nextSibling, nullptr);
}

// Scans that start anywhere in or beyond a small image, or over signatures
// cut off by its end, read nothing outside it.
TEST(PictureTree, ScansAtTheEndOfTheImageStayInside)
{
    const Bytes png = Record(kPng, PictureData(kPng, 30, 28));
    for (std::size_t cut = 1; cut <= png.size(); ++cut) {
        Bytes image(kSector, 0);
        image.insert(image.end(), png.begin(), png.begin() + static_cast<std::ptrdiff_t>(cut));
        for (const std::uint64_t start : {0ull, 1ull, 2ull, 1ull << 60}) {
            CNode folder(u"Image");
            std::int32_t counter = 0;
            EXPECT_TRUE(pictures::ScanPictureRecords(image, start, counter, folder, nullptr));
            for (const CNode* node = folder.firstChild.get(); node; node = node->nextSibling.get())
                EXPECT_LE(pictures::DataStart(*node) + node->size, image.size());
        }
    }
    CNode beyond(u"9.PNG");
    beyond.startSector = 1ull << 60;
    beyond.size = 100;
    EXPECT_TRUE(pictures::PictureBytes(Bytes(10, 1), beyond).empty());
    CNode tail(u"9.PNG");
    tail.dataOffset = 8;
    tail.size = 100;
    EXPECT_EQ(pictures::PictureBytes(Bytes(10, 1), tail).size(), 2u);
}

}  // namespace
