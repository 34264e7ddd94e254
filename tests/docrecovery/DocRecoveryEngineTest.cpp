// CDocRecoveryEngine::Repair against the recording fake Word: which
// strategy runs, what reaches Word, what the page is told, what is left in
// the private temporary folder, cancellation in each loop, and images that
// are damaged anywhere.
#include "app/LanguageStore.h"
#include "docengine/DocRecoveryEngine.h"
#include "docengine/ImageBuilder.h"
#include "docengine/TextSegment.h"
#include "CancellingWord.h"
#include "RecordingPage.h"
#include "fakes/FakeWord.h"
#include "job/DamagedFile.h"
#include "job/JobEngines.h"
#include "job/JobState.h"
#include "job/WorkFiles.h"
#include "platform/TempFolder.h"
#include "support/TestSupport.h"
#include "word/Utf16Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace docrecoverytest;
using testsupport::ImageBuilder;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::u16string>;

constexpr std::size_t kSector = 512;
constexpr std::size_t kTextStart = 0x600;  // sector 3
constexpr std::size_t kChunk = 0x7E00;
constexpr std::uint32_t kUncarvable = 0xFFFFFF00;  // a WordDocument longer than any test file
// The message start-up shows when it finds no office, in the user's
// language (English beside the test programs).
std::string WordMissing()
{
    return "message " + LoadLangText("IDS_NOOFFICE1") + "\n" + LoadLangText("IDS_NOOFFICE2") + " | " +
           LoadLangText("IDS_INFORMATION") + " | info";
}

void Put(Bytes& image, std::size_t at, const Bytes& bytes)
{
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Wide(const std::string& text)
{
    Bytes out;
    for (const char c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

std::u16string U16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A Word-layout image: compound header, a Word 97 FIB at 512 with the main
// story count ccpText, zero bytes elsewhere. Uncarvable unless cbMac says so,
// so that the text strategies run.
Bytes DocumentImage(std::size_t size, std::uint32_t ccpText, std::uint32_t cbMac = kUncarvable)
{
    return ImageBuilder(size, 0).CompoundHeader().Fib({ccpText, 0, 0, 0, 0, 0, 0, 0}).CbMac(cbMac).bytes();
}

// A document whose streams can be carved: WordDocument [512, 2560) and a
// table stream from sector 5 (its style-sheet signature at byte 4), whose
// piece table has the text as one 8-bit piece.
Bytes CarvableDocument(const std::string& text)
{
    Bytes image = DocumentImage(8 * kSector, static_cast<std::uint32_t>(text.size()), 0x600);
    Put(image, kTextStart, Ascii(text));
    constexpr std::uint32_t kTableStart = 5 * kSector, kClx = 0x100, kLcbPlc = 4 * 2 + 8;
    Put(image, kTableStart + 4, {0x12, 0x00, 0x01, 0x00});
    const auto le32 = [&](std::size_t at, std::uint32_t value) {
        Put(image, at, {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)});
    };
    le32(512 + 0x1A2, kClx);          // fcClx
    le32(512 + 0x1A6, 1 + 4 + kLcbPlc);  // lcbClx
    image[kTableStart + kClx] = 0x02;
    le32(kTableStart + kClx + 1, kLcbPlc);
    le32(kTableStart + kClx + 5, 0);
    le32(kTableStart + kClx + 9, static_cast<std::uint32_t>(text.size()));
    // The piece's 8-bit text at WordDocument offset 0x400 (file 0x600).
    le32(kTableStart + kClx + 13 + 2, (0x400 * 2) | 0x40000000);
    return image;
}

class DocRecovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("TMPDIR"))
            m_oldTmp = old;
        setenv("TMPDIR", scratch.path().c_str(), 1);
        folder = platform::RunFolder().path;  // where this process repairs
        ASSERT_FALSE(folder.empty());
        result = folder / workfiles::kRepairedDocument;
        GetSelectionValues().Clear();
        g_repairRunning.store(1);
        page.onEvent = [this](const std::string& event) {
            if (event == "cancel off")
                callsAtCancelOff = fake.Journal().Calls().size();
        };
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

    bool Repair(const Bytes& image)
    {
        CDocRecoveryEngine* engine = CreateJobDocEngine();
        return engine->Repair(image);
    }
    const DocEngineState& State() { return CurrentDocEngine()->State(); }
    const ResultSummary& Summary() { return CurrentDocEngine()->Summary(); }

    Texts Typed()
    {
        Texts out;
        for (const auto& call : fake.Journal().CallsOf("Selection", "TypeText"))
            out.push_back(call.args.at(0).text);
        return out;
    }
    std::u16string AllTyped()
    {
        std::u16string all;
        for (const auto& text : Typed())
            all += text;
        return all;
    }
    static std::string ReadText(const std::filesystem::path& file)
    {
        const Bytes bytes = testsupport::ReadFileBytes(file);
        return {bytes.begin(), bytes.end()};
    }
    // Index of the first journal call named name ("Document.SaveAs").
    std::optional<std::size_t> IndexOf(const std::string& name)
    {
        const auto names = fake.Journal().Names();
        const auto at = std::find(names.begin(), names.end(), name);
        if (at == names.end())
            return std::nullopt;
        return static_cast<std::size_t>(at - names.begin());
    }
    std::vector<std::filesystem::path> FolderContent()
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files.push_back(entry.path().filename());
        return files;
    }

    testsupport::ScratchDir scratch;
    std::filesystem::path folder;
    std::filesystem::path result;
    fakeword::FakeWord fake;
    RecordingPage page;
    std::size_t callsAtCancelOff = 0;

private:
    std::optional<std::string> m_oldTmp;
};

// ---- the text strategies: a table of documents ---------------------------

struct TextCase {
    const char* name;
    Bytes image;
    Texts typed;
    std::uint32_t endMarks;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

TextCase HelloWorld()
{
    Bytes image = DocumentImage(8 * kSector, 12);
    Put(image, kTextStart, Ascii("Hello\rWorld\r"));
    return {"HelloWorldInOneCall", image, {u"Hello\rWorld\r"}, 1};
}

// Text filling the first chunk exactly, its last words in the next one.
TextCase TextAcrossAChunkEnd()
{
    std::string first;
    for (std::size_t i = 0; first.size() < kChunk; ++i)
        first += (i % 64 == 63) ? '\r' : static_cast<char>('a' + i % 26);
    const std::string second = "END\r";
    Bytes image = DocumentImage(kTextStart + kChunk + 16 * kSector, static_cast<std::uint32_t>(kChunk + 4));
    Put(image, kTextStart, Ascii(first + second));
    return {"TextAcrossAChunkEnd", image, {U16(first), U16(second)}, 1};
}

// No story counts at all: the chunks scanned stop after 5% of the file.
TextCase AllZeroCounts()
{
    const std::size_t chunks = 80;
    const std::size_t size = kTextStart + chunks * kChunk;
    Bytes image = DocumentImage(size, 0);
    Put(image, kTextStart, {0x0D, 0, 0, 0});  // the end test passes on the empty text
    Texts typed = {u"\r"};
    const auto limit = static_cast<std::uint64_t>(static_cast<double>(size) * 0.05);
    for (std::size_t k = 1; k < chunks; ++k) {
        const std::string text = "Chunk " + std::to_string(k) + "\r";
        Put(image, kTextStart + k * kChunk, Ascii(text));
        if (k * kChunk <= limit)  // the bytes processed before it do not pass the limit
            typed.push_back(U16(text));
    }
    EXPECT_LT(typed.size(), chunks / 4);  // the limit is what stops the loop
    return {"AllZeroCountsScanFivePercent", image, typed, static_cast<std::uint32_t>(typed.size())};
}

TextCase AllocationSectorSkipped()
{
    Bytes image = DocumentImage(8 * kSector, 5);
    Put(image, 3 * kSector, {0xFE, 0xFF, 0xFF, 0xFF});
    Put(image, 3 * kSector + 4, Ascii("Allocation data that reads like text"));
    Put(image, 4 * kSector, {0x48, 0x00, 0x69, 0x00});
    return {"AllocationSectorSkippedWideHiTyped", image, {u"Hi"}, 1};
}

TextCase EightBitSector()
{
    Bytes image = DocumentImage(8 * kSector, 5);
    Put(image, 3 * kSector, Ascii("Plain texts\r"));
    return {"EightBitSectorInTheSectorScan", image, {u"Plain texts\r"}, 1};
}

TextCase PictureRecordStepped()
{
    // A PNG record in sector 3 whose data runs into sector 4: both are
    // stepped over; the text in sector 5 is typed.
    Bytes image = DocumentImage(10 * kSector, 5);
    Put(image, 3 * kSector + 16, {0x00, 0x6E, 0x1E, 0xF0, 0x00, 0x02, 0x00, 0x00});
    Put(image, 3 * kSector + 32, Ascii("picture bytes that are not text"));
    Put(image, 4 * kSector, Ascii("more picture bytes"));
    Put(image, 5 * kSector, Wide("After"));
    return {"PictureRecordSteppedOver", image, {u"After"}, 1};
}

TextCase SmallFile()
{
    return {"FileUnder1536BytesTypesNothing", DocumentImage(1024, 0), {}, 0};
}

class TextStrategyCases : public DocRecovery, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextStrategyCases, TypeTheRecoveredTextAndSaveIt)
{
    const TextCase& c = GetParam();

    EXPECT_TRUE(Repair(c.image));

    EXPECT_EQ(Typed(), c.typed);
    EXPECT_EQ(State().endMarks, c.endMarks);
    EXPECT_EQ(fake.Journal().Count("Documents", "Add"), 1u);
    // Nothing could be carved: the one file Word opens is the damaged file
    // itself, and the fake reads no text from it.
    const auto open = fake.Journal().CallsOf("Documents", "Open");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(std::filesystem::path(word::Utf8FromUtf16(open[0].args.back().text)).parent_path(), folder);
    const auto document = fake.LastDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->model.font, (fakeword::FakeFont{u"Times New Roman", 12, 0, false, false}));
    EXPECT_TRUE(document->closed);
    std::u16string expected;
    for (const auto& text : c.typed)
        expected += text;
    EXPECT_EQ(ReadText(result), "FAKEWORD\n" + word::Utf8FromUtf16(document->model.Text()));
    EXPECT_NE(document->model.Text().find(expected), std::u16string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, TextStrategyCases,
                         ::testing::Values(HelloWorld(), TextAcrossAChunkEnd(), AllZeroCounts(),
                                           AllocationSectorSkipped(), EightBitSector(), PictureRecordStepped(),
                                           SmallFile()),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a FIB of Word 97's shape no strategy of the engine can run; the
// office's own reading of the file is all there is, and when it holds no
// text the file cannot be repaired. Nothing is left behind.
TEST_F(DocRecovery, FibOfAnotherShapeLeavesOnlyTheOfficeAlone)
{
    for (const auto& [csw, cslw] : {std::pair{13, 22}, std::pair{14, 21}, std::pair{0, 0}}) {
        SCOPED_TRACE(csw);
        const Bytes image = ImageBuilder(8 * kSector, 0)
                                .CompoundHeader()
                                .Fib({12, 0, 0, 0, 0, 0, 0, 0}, static_cast<std::uint16_t>(csw),
                                     static_cast<std::uint16_t>(cslw))
                                .bytes();
        EXPECT_FALSE(Repair(image));
    }
    EXPECT_EQ(fake.Journal().Count("Documents", "Open"), 3u);
    EXPECT_EQ(fake.Journal().Count("Documents", "Add"), 0u);
    EXPECT_TRUE(FolderContent().empty());
}

// When the office reads text from the damaged file itself and nothing else
// works, its re-save is the result.
TEST_F(DocRecovery, TheOfficeAloneIsTheFloor)
{
    fake.SetOpenedText([](const std::filesystem::path&) { return u"What the office read\r"; });
    const Bytes image = ImageBuilder(8 * kSector, 0).CompoundHeader().Fib({12, 0, 0, 0, 0, 0, 0, 0}, 13, 22).bytes();

    EXPECT_TRUE(Repair(image));

    EXPECT_EQ(fake.Journal().Count("Documents", "Add"), 0u);
    // The fake re-saves an opened file as the bytes it read.
    EXPECT_TRUE(testsupport::ReadFileBytes(result) == image) << "the office's re-save of the damaged file";
    EXPECT_EQ(FolderContent(), std::vector<std::filesystem::path>{result.filename()});
    EXPECT_FALSE(fake.AnyRunning());
    // What came back is the office's reading, as it counted it.
    EXPECT_EQ(Summary().method, RecoveryMethod::OfficeReading);
    EXPECT_EQ(Summary().content.words, 4);
    EXPECT_EQ(Summary().content.tables, 0);
    EXPECT_EQ(Summary().content.text, u"What the office read\r\r");  // with the document's own last mark
}

// ---- the stream rebuild --------------------------------------------------

TEST_F(DocRecovery, RebuiltFileThatWordOpensIsTheResult)
{
    fake.SetCloseRequestsIgnored(true);  // only the shutdown sequence ends it
    const auto rebuilt = result;
    // Word reads the whole text from the rebuilt file, less from the damaged
    // file alone.
    fake.SetOpenedText([&](const std::filesystem::path& file) {
        return file == rebuilt ? std::u16string(u"Kept with its formatting\r") : std::u16string(u"Kept\r");
    });
    const Bytes image = CarvableDocument("Kept with its formatting\r");

    EXPECT_TRUE(Repair(image));

    EXPECT_EQ(GetSelectionValues().repairedPath, result);
    const auto open = fake.Journal().CallsOf("Documents", "Open");
    ASSERT_EQ(open.size(), 2u);  // the rebuilt file, then the damaged file itself
    EXPECT_EQ(open[0].args.back().text, word::Utf16FromUtf8(result.string()));
    EXPECT_EQ(fake.Journal().Count("Documents", "Add"), 0u);
    EXPECT_TRUE(Typed().empty());
    ASSERT_TRUE(fake.ApplicationRecord(0));
    EXPECT_FALSE(fake.ApplicationRecord(0)->visible);

    // Word's re-save of the rebuilt file is the result.
    const auto documents = fake.Documents();
    ASSERT_EQ(documents.size(), 2u);
    EXPECT_EQ(documents[0].savedAs.size(), 1u);
    EXPECT_TRUE(documents[0].closed);
    const Bytes saved = testsupport::ReadFileBytes(result);
    ASSERT_GE(saved.size(), 8u);
    EXPECT_TRUE(Bytes(saved.begin(), saved.begin() + 8) == (Bytes{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}));
    EXPECT_FALSE(saved == image) << "the rebuilt file, not the damaged one";
    const Bytes text = Ascii("Kept with its formatting\r");
    EXPECT_NE(std::search(saved.begin(), saved.end(), text.begin(), text.end()), saved.end());
    EXPECT_EQ(FolderContent(), std::vector<std::filesystem::path>{result.filename()});

    EXPECT_EQ(page.events, (std::vector<std::string>{"progress 85", "progress 85", "progress 85", "cancel off",
                                                     "progress 100"}));
    EXPECT_FALSE(fake.AnyRunning());
    EXPECT_EQ(fake.Journal().Count("Processes", "Terminate"), 1u);
    EXPECT_EQ(Summary().method, RecoveryMethod::StreamRebuild);
    EXPECT_EQ(Summary().content.words, 4);
    EXPECT_EQ(Summary().content.paragraphs, 1);
    EXPECT_EQ(Summary().content.text, u"Kept with its formatting\r\r");
    ASSERT_TRUE(Summary().completeness);
    EXPECT_DOUBLE_EQ(*Summary().completeness, 1.0) << "every promised character came back";
}

// A rebuilt file the office opens but that holds little of the text the FIB
// promises is not a success: the text strategies run, and the result with
// more text wins.
TEST_F(DocRecovery, RebuiltFileHoldingLittleTextLosesToTheTypedText)
{
    const std::string text = "A paragraph the rebuilt file lost almost all of\r";
    fake.SetOpenedText([](const std::filesystem::path&) { return std::u16string(u"A\r"); });

    EXPECT_TRUE(Repair(CarvableDocument(text)));

    EXPECT_EQ(fake.Journal().Count("Documents", "Open"), 2u);
    EXPECT_EQ(Typed(), Texts{U16(text)});
    EXPECT_EQ(ReadText(result), "FAKEWORD\n" + text + "\r");
    EXPECT_EQ(FolderContent(), std::vector<std::filesystem::path>{result.filename()});
    // The typed text is what came back, and the summary says so.
    EXPECT_EQ(Summary().method, RecoveryMethod::Text8Bit);
    EXPECT_EQ(Summary().content.words, 9);
    EXPECT_EQ(Summary().content.text.substr(0, 11), u"A paragraph");
}

// A document with text boxes or drawings is laid out to be saved, which
// costs seconds: only the candidate the judge chooses is saved, from the
// file the office read it from, and the others are only counted.
TEST_F(DocRecovery, ACandidateWithFloatingShapesIsSavedOnlyWhenChosen)
{
    const auto rebuilt = result;
    fake.SetOpenedText([&](const std::filesystem::path& file) {
        return file == rebuilt ? std::u16string(u"Kept with its formatting\r") : std::u16string(u"Kept\r");
    });
    fake.SetOpenedShapes([](const std::filesystem::path&) { return 2; });
    EXPECT_TRUE(Repair(CarvableDocument("Kept with its formatting\r")));

    const auto open = fake.Journal().CallsOf("Documents", "Open");
    // The rebuilt file, the damaged file itself, then the chosen one again.
    ASSERT_EQ(open.size(), 3u);
    EXPECT_EQ(open[2].args.back().text,
              word::Utf16FromUtf8((result.parent_path() / workfiles::kRebuiltCandidate).string()));
    const auto documents = fake.Documents();
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_TRUE(documents[0].savedAs.empty());
    EXPECT_TRUE(documents[1].savedAs.empty());
    EXPECT_EQ(documents[2].savedAs.size(), 1u);
    EXPECT_EQ(Summary().method, RecoveryMethod::StreamRebuild);
    const Bytes text = Ascii("Kept with its formatting\r");
    const Bytes saved = testsupport::ReadFileBytes(result);
    EXPECT_NE(std::search(saved.begin(), saved.end(), text.begin(), text.end()), saved.end());
    EXPECT_EQ(FolderContent(), std::vector<std::filesystem::path>{result.filename()});
}

TEST_F(DocRecovery, RebuiltFileWordRefusesFallsBackToTheText)
{
    fake.SetOpenJudge([](const std::filesystem::path&) { return E_FAIL; });
    const Bytes image = CarvableDocument("Typed again\r");

    EXPECT_TRUE(Repair(image));

    EXPECT_EQ(fake.Journal().Count("Documents", "Open"), 2u);  // the office alone is refused too
    EXPECT_EQ(Typed(), Texts{u"Typed again\r"});
    EXPECT_EQ(ReadText(result), "FAKEWORD\nTyped again\r\r");  // the document's own last mark
    EXPECT_EQ(GetSelectionValues().repairedPath, result);
    EXPECT_LE(callsAtCancelOff, *IndexOf("Document.SaveAs"));
    EXPECT_GT(callsAtCancelOff, *IndexOf("Selection.TypeText"));
}

// The office dies on the rebuilt file: a fresh one reads the damaged file
// by itself and takes the typed text, as after a refusal.
TEST_F(DocRecovery, AnOfficeThatDiesOnTheRebuiltFileIsReplaced)
{
    fake.SetOpenJudge([&](const std::filesystem::path& file) {
        return file == result ? RPC_E_DISCONNECTED : E_FAIL;
    });
    EXPECT_TRUE(Repair(CarvableDocument("Typed after a crash\r")));

    EXPECT_EQ(fake.ApplicationsStarted(), 2u);
    EXPECT_EQ(fake.Journal().Count("Documents", "Open"), 2u);  // the rebuilt file, then the office alone
    EXPECT_EQ(Typed(), Texts{u"Typed after a crash\r"});
    EXPECT_EQ(ReadText(result), "FAKEWORD\nTyped after a crash\r\r");
}

TEST_F(DocRecovery, RebuiltFileIsGoneBeforeTheTextStrategiesStart)
{
    fake.SetOpenJudge([](const std::filesystem::path&) { return E_FAIL; });
    bool rebuiltSeenAtAdd = true;
    const auto resultFile = result;
    HookWordApplication([&](std::string_view member) {
        if (member == "Add")
            rebuiltSeenAtAdd = std::filesystem::exists(resultFile);
    });

    EXPECT_TRUE(Repair(CarvableDocument("text\r")));
    EXPECT_FALSE(rebuiltSeenAtAdd);
}

// ---- Word missing or broken ----------------------------------------------

TEST_F(DocRecovery, WordMissingIsToldOnceAndLeavesNothing)
{
    fake.SetInstalled(false);

    EXPECT_FALSE(Repair(CarvableDocument("text\r")));

    const std::string missing = WordMissing();
    ASSERT_EQ(missing.find("message Office/Word not installed, Please install Office and\nrestart"), 0u);
    EXPECT_EQ(std::count(page.events.begin(), page.events.end(), missing), 1);
    EXPECT_EQ(page.events, (std::vector<std::string>{"progress 85", "progress 85", "progress 100", missing,
                                                     "teardown", "first page"}));
    EXPECT_TRUE(page.IsTornDown());
    EXPECT_TRUE(FolderContent().empty());
    EXPECT_EQ(fake.ApplicationsStarted(), 0u);
}

TEST_F(DocRecovery, WordThatDoesNotStartFailsWithoutResult)
{
    fake.FailStart(CO_E_SERVER_EXEC_FAILURE);

    EXPECT_FALSE(Repair(DocumentImage(8 * kSector, 12)));

    for (const auto& event : page.events)
        EXPECT_EQ(event.rfind("message", 0), std::string::npos) << event;
    EXPECT_FALSE(page.IsTornDown());
    EXPECT_FALSE(std::filesystem::exists(result));
}

// ---- the typed document in pieces -------------------------------------------

// 8-bit text of about 4 MB: more than two pieces of the typed document.
Bytes ManyPiecesOfText(std::size_t& bytes)
{
    std::string text;
    for (std::size_t i = 0; text.size() < 4 * 1024 * 1024; ++i)
        text += "paragraph " + std::to_string(i) + " of the typed document with words in it\r";
    bytes = text.size();
    Bytes image = DocumentImage(kTextStart + text.size() + 8 * kSector, static_cast<std::uint32_t>(text.size()));
    Put(image, kTextStart, Ascii(text));
    return image;
}

std::vector<std::uint32_t> Progress(const std::vector<std::string>& events)
{
    std::vector<std::uint32_t> values;
    for (const auto& event : events)
        if (event.rfind("progress ", 0) == 0)
            values.push_back(static_cast<std::uint32_t>(std::stoul(event.substr(9))));
    return values;
}

// An office that takes files gets the typed document in a few pieces: the
// whole text, and the progress moves from where the typed route starts to
// where its save begins as the text is read.
TEST_F(DocRecovery, TheTypedDocumentGoesInPiecesAndTheProgressMovesWithIt)
{
    std::size_t bytes = 0;
    const Bytes image = ManyPiecesOfText(bytes);
    fake.SetTakesFiles(true);

    EXPECT_TRUE(Repair(image));

    const std::size_t pieces = fake.Journal().Count("Selection", "InsertFile");
    EXPECT_GE(pieces, 3u);  // the office asked first, then the pieces
    EXPECT_LE(pieces, 20u);  // a few, not a call per paragraph
    EXPECT_EQ(fake.Journal().Count("Selection", "TypeText"), 0u);
    const auto document = fake.LastDocument();
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->openedFrom);
    std::u16string expected;
    for (std::size_t i = 0; expected.size() < 4 * 1024 * 1024; ++i) {
        const std::string line = "paragraph " + std::to_string(i) + " of the typed document with words in it\r";
        expected += U16(line);
    }
    EXPECT_EQ(document->model.Text(), expected + u"\r");
    const auto progress = Progress(page.events);
    std::vector<std::uint32_t> typed;
    for (const auto value : progress)
        if (value > 85 && value < 100)
            typed.push_back(value);
    EXPECT_GE(typed.size(), 10u);
    EXPECT_TRUE(std::is_sorted(typed.begin(), typed.end()));
    EXPECT_EQ(progress.back(), 100u);
}

// A cancel between two pieces: no piece more reaches the office, and the
// typed document of a cancelled run is not saved.
TEST_F(DocRecovery, ACancelBetweenTwoPiecesEndsTheTypedDocumentThere)
{
    std::size_t bytes = 0;
    const Bytes image = ManyPiecesOfText(bytes);
    fake.SetTakesFiles(true);
    int inserted = 0;
    HookWordApplication([&](std::string_view member) {
        if (member == "InsertFile" && ++inserted == 2)
            g_repairRunning.exchange(0);
    });

    EXPECT_FALSE(Repair(image));

    EXPECT_EQ(fake.Journal().Count("Selection", "InsertFile"), 2u);  // the office asked, one piece
    for (const auto& document : fake.Documents()) {
        if (!document.openedFrom) {
            EXPECT_EQ(document.saves, 0);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(result));
    EXPECT_FALSE(fake.AnyRunning());
}

// ---- cancellation --------------------------------------------------------

TEST_F(DocRecovery, CancelDuringTheByteChunksSavesTheTextSoFarAndFails)
{
    Bytes image = DocumentImage(8 * kSector, 14);
    Put(image, kTextStart, Ascii("one\x01two\x01three\r"));
    HookWordApplication([](std::string_view member) {
        if (member == "TypeText")
            g_repairRunning.exchange(0);
    });

    EXPECT_FALSE(Repair(image));

    EXPECT_EQ(Typed(), Texts{u"one"});
    EXPECT_EQ(ReadText(result), "FAKEWORD\none\r");
    // The office alone's empty reading, then the typed text.
    EXPECT_EQ(fake.Journal().Count("Document", "SaveAs"), 2u);
    EXPECT_EQ(page.events.back(), "progress 100");
    EXPECT_FALSE(fake.AnyRunning());
}

TEST_F(DocRecovery, CancelDuringTheSectorScanSavesTheTextSoFar)
{
    Bytes image = DocumentImage(10 * kSector, 5);
    for (std::size_t sector = 3; sector < 8; ++sector)
        Put(image, sector * kSector, Wide(std::string(256, static_cast<char>('a' + sector))));
    HookWordApplication([](std::string_view member) {
        if (member == "TypeText")
            g_repairRunning.exchange(0);
    });

    // True: a document was produced; the worker sees the cleared flag.
    EXPECT_TRUE(Repair(image));

    EXPECT_EQ(Typed(), Texts{std::u16string(256, u'd')});
    EXPECT_EQ(ReadText(result), "FAKEWORD\n" + std::string(256, 'd') + "\r");
    EXPECT_EQ(g_repairRunning.load(), 0);
}

TEST_F(DocRecovery, CancelWhileWordReadsTheRebuiltFileEndsTheRun)
{
    fake.SetOpenJudge([](const std::filesystem::path&) {
        g_repairRunning.exchange(0);
        return E_FAIL;
    });

    EXPECT_FALSE(Repair(CarvableDocument("text\r")));

    EXPECT_EQ(fake.Journal().Count("Documents", "Add"), 0u);
    EXPECT_TRUE(Typed().empty());
    EXPECT_FALSE(std::filesystem::exists(result));
    EXPECT_EQ(page.events.back(), "progress 100");
    EXPECT_FALSE(fake.AnyRunning());
}

// ---- damaged anywhere ----------------------------------------------------

// Images of every size around the sector grid, filled with the bytes the
// scanners react to: control characters, zero runs, allocation markers and
// picture-record signatures with lengths pointing anywhere. The engine must
// end on each of them, typing no more characters than the image holds.
TEST_F(DocRecovery, DamagedImagesNeverReadOutside)
{
    const std::vector<Bytes> tokens = {{0x00}, {0x00, 0x00}, {0x01}, {0x08}, {0x01, 0x14}, {0x07},
                                       {0x0D, 0x00}, {0x0D, 0x0A}, {0xFE, 0xFF, 0xFF, 0xFF},
                                       {0x00, 0x6E, 0x1E, 0xF0, 0xFF, 0xFF, 0xFF, 0x7F},
                                       {0x20, 0x6E, 0x1D, 0xF0, 0x10, 0x00, 0x00, 0x00}, Ascii("text "),
                                       Wide("wide ")};
    std::mt19937 random(20261215);
    for (int round = 0; round < 60; ++round) {
        const std::size_t size = 1024 + random() % (24 * kSector);
        Bytes image = DocumentImage(size, static_cast<std::uint32_t>(random() % size),
                                    round % 3 == 0 ? static_cast<std::uint32_t>(random() % size) : kUncarvable);
        for (std::size_t at = 620; at < size;) {
            const Bytes& token = tokens[random() % tokens.size()];
            for (std::size_t i = 0; i < token.size() && at < size; ++i)
                image[at++] = token[i];
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
        fake.Journal().Clear();
        g_repairRunning.store(1);
        Repair(image);
        EXPECT_LE(AllTyped().size(), size);
    }
}

}  // namespace
