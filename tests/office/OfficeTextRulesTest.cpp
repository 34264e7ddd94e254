// The rules of the office layer that need no office: how typed text is cut
// for it, colours, filters, member names and where the office program is.
#include "OfficeTestSupport.h"
#include "tests/support/TestSupport.h"

#include "word/Dispatch.h"

#include "word/office/DispatchArgs.h"
#include "word/office/DocumentFilters.h"
#include "word/office/OfficeProgram.h"
#include "word/office/OfficeTempFolder.h"
#include "word/office/OfficeWordClass.h"
#include "word/office/TypedText.h"

#include <cstdlib>
#include <unistd.h>
#include <fstream>

#include <gtest/gtest.h>

namespace {

using office::TypedPiece;

}  // namespace

namespace office {
// Readable failure messages: kind and the UTF-16 units in hex.
void PrintTo(const TypedPiece& piece, std::ostream* out)
{
    *out << (piece.kind == TypedPiece::Text ? "Text" : piece.kind == TypedPiece::LineBreak ? "LineBreak" : "PageBreak");
    // Each UTF-16 unit is printed in hex, so a dropped or replaced character shows up in a failed
    // comparison; std::dec restores the stream after each one.
    for (char16_t c : piece.text)
        *out << ' ' << std::hex << static_cast<int>(c) << std::dec;
}
}  // namespace office

namespace {

// Tab and carriage return stay inside the text. 0x0B becomes a LineBreak piece and 0x0C a
// PageBreak piece, while the other listed controls vanish. Text made only of dropped characters
// gives no pieces, and breaks next to each other give one piece each.
TEST(TypedTextTest, ControlCharactersBecomeWordsMeaningOrAreDropped)
{
    using namespace std::string_literals;
    struct Case {
        std::u16string typed;
        std::vector<TypedPiece> pieces;
    };
    // The s suffix on the sixth case builds a std::u16string of full length; without it, the
    // string would end at the embedded \x00 and never reach "b".
    const std::vector<Case> cases{
        {u"plain", {{TypedPiece::Text, u"plain"}}},
        {u"", {}},
        {u"a\tb\rc", {{TypedPiece::Text, u"a\tb\rc"}}},
        {u"a\x0B" u"b", {{TypedPiece::Text, u"a"}, {TypedPiece::LineBreak, u""}, {TypedPiece::Text, u"b"}}},
        {u"\x0C" u"x", {{TypedPiece::PageBreak, u""}, {TypedPiece::Text, u"x"}}},
        // cell and row marks, field marks, hyphens, picture anchors, line feed
        {u"a\x07\x13\x14\x15\x1E\x1F\x01\x08\n\x00" u"b"s, {{TypedPiece::Text, u"ab"}}},
        {u"\x0B\x0B", {{TypedPiece::LineBreak, u""}, {TypedPiece::LineBreak, u""}}},
        {u"\x07", {}},
    };
    // The message narrows each unit to char, which is enough to name an ASCII case.
    for (const auto& c : cases)
        EXPECT_EQ(office::SplitTypedText(c.typed), c.pieces) << std::string(c.typed.begin(), c.typed.end());
}

// Each unpaired surrogate becomes U+FFFD on its own, and valid pairs stay. In {high, high, low}
// only the first high lacks a partner, so the pair after it survives; {low, high} loses both
// units.
TEST(TypedTextTest, LoneSurrogatesBecomeReplacementCharacters)
{
    const char16_t high = 0xD83D, low = 0xDE00, fffd = 0xFFFD;
    struct Case {
        std::u16string in, out;
    };
    const std::vector<Case> cases{
        {{u'a', high, low, u'b'}, {u'a', high, low, u'b'}},
        {{u'a', high}, {u'a', fffd}},
        {{low, u'a'}, {fffd, u'a'}},
        {{high, high, low}, {fffd, high, low}},
        {{low, high}, {fffd, fffd}},
        {{high, u'x', low}, {fffd, u'x', fffd}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(office::RepairUtf16(c.in), c.out);
}

// The lowest and the third byte swap places: 0x00123456 becomes 0x00563412. A value whose top byte
// is 0xFF maps to -1.
TEST(TypedTextTest, WordColoursAreTurnedIntoOfficeColours)
{
    EXPECT_EQ(office::OfficeColorFromWord(0x000000FF), 0x00FF0000);  // Word red
    EXPECT_EQ(office::OfficeColorFromWord(0x00FF0000), 0x000000FF);  // Word blue
    EXPECT_EQ(office::OfficeColorFromWord(0x00123456), 0x00563412);
    EXPECT_EQ(office::OfficeColorFromWord(0), 0);
    EXPECT_EQ(office::OfficeColorFromWord(static_cast<std::int32_t>(0xFF000000u)), -1);  // automatic
}

// The first bytes decide. A zip signature gives the 2007 filter even in a .doc, and the
// compound-file signature gives the 97 filter even in a .docx. Only when neither matches does the
// extension count, ignoring case; an unknown extension gives an empty filter.
TEST(DocumentFiltersTest, ContentDecidesBeforeTheName)
{
    testsupport::ScratchDir scratch;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> head;
        std::string filter;
    };
    const std::vector<std::uint8_t> zip{'P', 'K', 3, 4, 20, 0, 0, 0};
    const std::vector<std::uint8_t> compound{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 0};
    // An empty .doc goes by its name. The two bytes "PK" are too short for the zip signature, so
    // short.bin falls back to its unknown extension.
    const std::vector<Case> cases{
        {"package.doc", zip, office::kWord2007Filter},
        {"compound.docx", compound, office::kWord97Filter},
        {"noise.docx", {1, 2, 3}, office::kWord2007Filter},
        {"noise.DOC", {1, 2, 3}, office::kWord97Filter},
        {"noise.txt", {1, 2, 3}, ""},
        {"empty.doc", {}, office::kWord97Filter},
        {"short.bin", {'P', 'K'}, ""},
    };
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(scratch / c.name, c.head);
        EXPECT_EQ(office::LoadFilterFor(scratch / c.name), c.filter) << c.name;
    }
    // A file that cannot be read gets the 2007 filter, which is the same thing its .docx name
    // would give.
    EXPECT_EQ(office::LoadFilterFor(scratch / "missing.docx"), office::kWord2007Filter);
}

// Only the last extension counts, ignoring case. a.doc.tmp ends in .tmp and, like a name without
// any extension, gets the 2007 filter.
TEST(DocumentFiltersTest, SaveFormatFollowsTheExtension)
{
    EXPECT_EQ(office::SaveFilterFor("/x/a.doc"), office::kWord97Filter);
    EXPECT_EQ(office::SaveFilterFor("/x/A.DOC"), office::kWord97Filter);
    EXPECT_EQ(office::SaveFilterFor("/x/a.docx"), office::kWord2007Filter);
    EXPECT_EQ(office::SaveFilterFor("/x/a.doc.tmp"), office::kWord2007Filter);
    EXPECT_EQ(office::SaveFilterFor("/x/doc"), office::kWord2007Filter);
}

// Names must match whole but not in case; a prefix or a longer name does not match.
TEST(DispatchArgsTest, MembersMatchWithoutCaseAndParametersCountFromTheFirst)
{
    EXPECT_TRUE(office::IsMember("typetext", "TypeText"));
    EXPECT_TRUE(office::IsMember("TYPETEXT", "TypeText"));
    EXPECT_FALSE(office::IsMember("TypeTex", "TypeText"));
    EXPECT_FALSE(office::IsMember("TypeTexts", "TypeText"));

    // last parameter first, as a dispatch parameter block holds them
    const std::vector<Variant> args{Variant::Int(0), Variant{}, Variant::Text(u"file")};
    // Index 0 is the first parameter, stored last in the vector, so it is the text. Index 1 is the
    // empty variant in the middle, index 2 is Int(0) at the front, and index 3 is out of range and
    // gives nullptr instead of failing.
    ASSERT_TRUE(office::TextParam(args, 0));
    EXPECT_EQ(*office::TextParam(args, 0), u"file");
    EXPECT_EQ(office::Param(args, 1), nullptr) << "an empty variant is an omitted parameter";
    EXPECT_EQ(office::IntParam(args, 2), 0);
    EXPECT_EQ(office::Param(args, 3), nullptr);
    EXPECT_EQ(office::IntParam(args, 0), std::nullopt) << "text is not a number";
    // Here index 0 is Byte(200) and index 1 is Bool(true), which IntParam reads as 1.
    const std::vector<Variant> numbers{Variant::Bool(true), Variant::Byte(200)};
    EXPECT_EQ(office::IntParam(numbers, 0), 200);
    EXPECT_EQ(office::IntParam(numbers, 1), 1);
}

// Majors 7 and 24 give "16.0", while major 6 and an empty string give "8.0".
TEST(OfficeProgramTest, WordVersionFollowsTheOfficeMajorVersion)
{
    EXPECT_EQ(office::WordVersionFor("7.4.7.2"), u"16.0");
    EXPECT_EQ(office::WordVersionFor("24.2"), u"16.0");
    EXPECT_EQ(office::WordVersionFor("6.4.7"), u"8.0");
    EXPECT_EQ(office::WordVersionFor(""), u"8.0");
}

// Saves QUORVEL_OFFICE before each test and restores or removes it afterwards, so a path set by
// one test never reaches the next.
class OfficeProgramLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* v = std::getenv("QUORVEL_OFFICE"))
            m_saved = v;
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("QUORVEL_OFFICE", m_saved->c_str(), 1);
        else
            unsetenv("QUORVEL_OFFICE");
    }
    // A shell script that only exits with 0. permissions replaces the mode with owner read, write
    // and execute, which is enough to run it.
    static void MakeExecutable(const std::filesystem::path& file)
    {
        std::ofstream(file) << "#!/bin/sh\nexit 0\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }

private:
    std::optional<std::string> m_saved;
};

// A chosen path counts only when it is an executable file and not a directory. A found path is
// returned exactly as it was chosen.
TEST_F(OfficeProgramLookupTest, ChosenProgramMustExistAndRun)
{
    testsupport::ScratchDir scratch;
    MakeExecutable(scratch / "office");
    testsupport::WriteFileBytes(scratch / "not-executable", {'x'});
    struct Case {
        std::filesystem::path chosen;
        bool found;
    };
    const std::vector<Case> cases{
        {scratch / "office", true},
        {scratch / "missing", false},
        {scratch / "not-executable", false},
        {scratch.path(), false},
    };
    for (const auto& c : cases) {
        setenv("QUORVEL_OFFICE", c.chosen.c_str(), 1);
        const auto found = office::FindOfficeProgram();
        EXPECT_EQ(found.has_value(), c.found) << c.chosen;
        if (found) {
            EXPECT_EQ(*found, c.chosen);
        }
    }
}

// A soffice launcher with soffice.bin beside it resolves to the .bin, even when reached through a
// symbolic link, and a program without such a neighbour is returned as itself. Results are
// canonical, so they are compared with the canonical scratch path.
TEST_F(OfficeProgramLookupTest, TheRealProgramBesideALauncherScriptIsStarted)
{
    testsupport::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "program");
    MakeExecutable(scratch / "program" / "soffice");
    MakeExecutable(scratch / "program" / "soffice.bin");
    MakeExecutable(scratch / "lonely");
    std::filesystem::create_symlink(scratch / "program" / "soffice", scratch / "link-to-soffice");
    const auto real = std::filesystem::canonical(scratch.path());
    EXPECT_EQ(office::OfficeExecutable(scratch / "link-to-soffice"), real / "program" / "soffice.bin");
    EXPECT_EQ(office::OfficeExecutable(scratch / "program" / "soffice"), real / "program" / "soffice.bin");
    EXPECT_EQ(office::OfficeExecutable(scratch / "program" / "soffice.bin"), real / "program" / "soffice.bin");
    EXPECT_EQ(office::OfficeExecutable(scratch / "lonely"), real / "lonely");
}

// The version is the token after the product name in ProductKey, read from program/bootstraprc
// beside the program, with a CRLF ending stripped. A key without a version, no key at all, or no
// file each give nullopt.
TEST_F(OfficeProgramLookupTest, InstalledVersionIsReadBesideTheProgramWithoutStartingIt)
{
    testsupport::ScratchDir scratch;
    std::filesystem::create_directories(scratch / "program");
    MakeExecutable(scratch / "program" / "soffice");
    MakeExecutable(scratch / "program" / "soffice.bin");
    struct Case {
        const char* bootstraprc;  // nullptr: no such file
        std::optional<std::string> version;
    };
    const std::vector<Case> cases{
        {"[Bootstrap]\nProductKey=LibreOffice 7.4\n", "7.4"},
        {"[Bootstrap]\r\nProductKey=LibreOffice 24.2\r\n", "24.2"},
        {"[Bootstrap]\nProductKey=LibreOffice\n", std::nullopt},
        {"[Bootstrap]\nInstallMode=<installmode>\n", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // Removed before every case so that one case's file never leaks into the next; removing a
        // missing file is not an error.
        std::filesystem::remove(scratch / "program" / "bootstraprc");
        if (c.bootstraprc)
            std::ofstream(scratch / "program" / "bootstraprc") << c.bootstraprc;
        EXPECT_EQ(office::InstalledProductVersion(scratch / "program" / "soffice"), c.version)
            << (c.bootstraprc ? c.bootstraprc : "(no file)");
    }
}

}  // namespace

namespace {

// Members that need no office answer without starting one.
TEST(OfficeObjectsWithoutOfficeTest, AnswersThatNeedNoOfficeStartNone)
{
    // A set QUORVEL_OFFICE could name any program, so the test runs only with the normal lookup.
    if (const char* chosen = std::getenv("QUORVEL_OFFICE"))
        GTEST_SKIP() << "QUORVEL_OFFICE is set to " << chosen;
    office::RegisterOfficeWordClass();
    if (!ClassRegistry::IsRegistered("Word.Application"))
        GTEST_SKIP() << "no office installed";
    DispatchPtr app;
    ASSERT_EQ(ClassRegistry::Create("Word.Application", app), S_OK);
    // Passes args to Invoke in the given order without reversing them; each call here has at most
    // one argument, so the order cannot matter.
    auto call = [](const DispatchPtr& object, const char* name, DispatchKind kind, std::vector<Variant> args,
                   Variant* result = nullptr) { return object->Invoke(name, kind, args, result); };

    Variant visible;
    EXPECT_EQ(call(app, "Visible", DISPATCH_PROPERTYPUT, {Variant::Int(1)}), S_OK);
    // Lower-case "visible" reads back the value just put, which shows that member names ignore
    // case.
    EXPECT_EQ(call(app, "visible", DISPATCH_PROPERTYGET, {}, &visible), S_OK);
    ASSERT_TRUE(visible.AsBool());
    EXPECT_TRUE(*visible.AsBool());
    EXPECT_EQ(call(app, "NoSuchMember", DISPATCH_PROPERTYGET, {}), DISP_E_UNKNOWNNAME);
    // Version is compared only when bootstraprc yields one, and it must then be answered without
    // starting the office.
    if (const auto program = office::FindOfficeProgram(); program && office::InstalledProductVersion(*program)) {
        Variant version;
        EXPECT_EQ(call(app, "Version", DISPATCH_PROPERTYGET, {}, &version), S_OK);
        ASSERT_TRUE(version.AsText());
        EXPECT_EQ(*version.AsText(), office::WordVersionFor(*office::InstalledProductVersion(*program)));
    }
    // Selection needs an open document, and none is open here.
    EXPECT_EQ(call(app, "Selection", DISPATCH_PROPERTYGET, {}), E_FAIL) << "no document is open";

    Variant documents;
    ASSERT_EQ(call(app, "Documents", DISPATCH_PROPERTYGET, {}, &documents), S_OK);
    ASSERT_TRUE(documents.AsObject());
    // A path with a lone high surrogate and a Null argument are both rejected as invalid; calling
    // with no argument at all is a wrong parameter count.
    const std::u16string lone{u'x', char16_t(0xD800), u'.', u'd', u'o', u'c'};
    EXPECT_EQ(call(documents.AsObject(), "Open", DISPATCH_METHOD, {Variant::Text(lone)}), E_INVALIDARG);
    EXPECT_EQ(call(documents.AsObject(), "Open", DISPATCH_METHOD, {Variant::Null()}), E_INVALIDARG);
    EXPECT_EQ(call(documents.AsObject(), "Open", DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
    // None of the calls above may start a process, and the tracker must agree.
    EXPECT_EQ(officetest::ChildProcesses(), std::vector<pid_t>{}) << "an office was started";
    EXPECT_FALSE(OfficeProcesses::Get().AnyRunning());
}

}  // namespace

namespace {

// Points TMPDIR at a scratch folder for each test and restores it afterwards. m_scratch is built
// before SetUp runs and is destroyed after TearDown.
class PrivateTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* v = std::getenv("TMPDIR"))
            m_saved = v;
        setenv("TMPDIR", m_scratch.path().c_str(), 1);
    }
    void TearDown() override
    {
        if (m_saved)
            setenv("TMPDIR", m_saved->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    // The private folder is quorvel- followed by the user id, inside TMPDIR.
    std::filesystem::path Expected() const { return m_scratch / ("quorvel-" + std::to_string(getuid())); }

    testsupport::ScratchDir m_scratch;

private:
    std::optional<std::string> m_saved;
};

TEST_F(PrivateTempFolderTest, FolderIsMadeForTheUserAloneAndRefusedOtherwise)
{
    const auto folder = office::PrivateTempFolder();
    ASSERT_EQ(folder, Expected());
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Each folder is made inside the private folder with owner-only access.
    const auto made = office::MakePrivateFolder("office-");
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.parent_path(), folder);
    EXPECT_EQ(std::filesystem::status(made).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Every call makes a new folder, so two calls never share one.
    EXPECT_NE(office::MakePrivateFolder("office-"), made);

    // Adding group read and execute means the folder is no longer private, and PrivateTempFolder
    // then returns an empty path.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec);
    EXPECT_TRUE(office::PrivateTempFolder().empty()) << "a folder others can read is not private";
    // The folder is replaced by a symbolic link to an owner-only folder. The link is refused even
    // though its target's permissions are right.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(m_scratch / "elsewhere");
    std::filesystem::permissions(m_scratch / "elsewhere", std::filesystem::perms::owner_all);
    std::filesystem::create_directory_symlink(m_scratch / "elsewhere", folder);
    EXPECT_TRUE(office::PrivateTempFolder().empty()) << "a symbolic link is not the private folder";
}

// Folders named prefix-pid-... are removed only when no process has that id. This process, pid 1,
// names whose second part is not a number, and names with other prefixes all stay.
TEST_F(PrivateTempFolderTest, LeftoversOfEndedProgramsAreRemovedAndNothingElse)
{
    const auto folder = office::PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    const std::string self = std::to_string(getpid());
    struct Case {
        std::string name;
        bool kept;
    };
    // 999999999 and 999999998 lie above any process id Linux hands out, so no running process has
    // them.
    const std::vector<Case> cases{
        {"office-999999999-1-7", false},  // no such process
        {"open-999999998-2-7", false},
        {"office-" + self + "-1-7", true},  // this program
        {"open-1-1-7", true},               // a running process
        {"office-profile-12345", true},     // the prepared profile
        {"tempDoc.zip", true},
        {"other-999999999-1-7", true},      // not one of the prefixes
    };
    for (const auto& c : cases)
        std::filesystem::create_directory(folder / c.name);
    office::RemoveLeftovers({"office-", "open-"});
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(folder / c.name), c.kept) << c.name;
}

}  // namespace
