// The Word object model on a real office, driven through the late-binding
// seam exactly as the automation wrapper drives it.
#include "OfficeTestSupport.h"
#include "tests/support/TestSupport.h"

#include "word/Dispatch.h"
#include "word/office/OfficeTimeLimits.h"
#include "word/office/OfficeWordClass.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

using namespace officetest;
using std::chrono::steady_clock;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr auto kCallLimit = std::chrono::seconds(60);

class OfficeWordModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("QUORVEL_OFFICE");
        office::SetTimeLimits({kStartLimit, kCallLimit});
        office::RegisterOfficeWordClass();
        ASSERT_TRUE(ClassRegistry::IsRegistered("Word.Application")) << "no office installed";
    }

    void TearDown() override
    {
        unsetenv("QUORVEL_OFFICE");
        office::SetTimeLimits({kStartLimit, kCallLimit});
        // Every office a test started must be gone with its objects.
        EXPECT_EQ(ChildProcesses(), std::vector<pid_t>{});
    }

    static DispatchPtr NewApplication()
    {
        DispatchPtr app;
        EXPECT_EQ(ClassRegistry::Create("Word.Application", app), S_OK);
        return app;
    }

    static HRESULT Type(const DispatchPtr& selection, const std::u16string& text)
    {
        return Call(selection, "TypeText", DISPATCH_METHOD, {Variant::Text(text)});
    }

    static HRESULT Move(const DispatchPtr& selection, const char* member, int unit)
    {
        return Call(selection, member, DISPATCH_METHOD, {Variant::Int(unit), Variant::Int(1), Variant::Int(0)});
    }

    // One row as the table builder makes it: a one-row table at the
    // selection's range, each cell typed and left to the right, then right
    // and down below the row.
    static void BuildRow(const DispatchPtr& document, const DispatchPtr& selection,
                         const std::vector<std::u16string>& cells)
    {
        auto tables = GetObject(document, "Tables");
        auto range = GetObject(selection, "Range");
        ASSERT_TRUE(tables && range);
        ASSERT_EQ(Call(tables, "Add", DISPATCH_METHOD,
                       {Variant::Object(range), Variant::Byte(1), Variant::Byte(static_cast<std::uint8_t>(cells.size())),
                        Variant::Byte(2)}),
                  S_OK);
        for (const auto& cell : cells) {
            ASSERT_EQ(Type(selection, cell), S_OK);
            ASSERT_EQ(Move(selection, "MoveRight", 1), S_OK);
        }
        ASSERT_EQ(Move(selection, "MoveRight", 1), S_OK);
        ASSERT_EQ(Move(selection, "MoveDown", 5), S_OK);
    }

    // Opens the file in a fresh application and writes it as a package that
    // the inspector reads.
    static DocxFacts ReloadAsDocx(const std::filesystem::path& file, const std::filesystem::path& scratch)
    {
        auto app = NewApplication();
        auto documents = GetObject(app, "Documents");
        Variant document;
        EXPECT_EQ(Call(documents, "Open", DISPATCH_METHOD, {Variant::Text(file.u16string())}, &document), S_OK);
        const auto copy = scratch / (file.stem().string() + "-reloaded.docx");
        EXPECT_EQ(Call(document.AsObject(), "SaveAs", DISPATCH_METHOD, {Variant::Text(copy.u16string())}), S_OK);
        EXPECT_EQ(Call(document.AsObject(), "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK);
        return InspectDocx(copy);
    }
};

bool StartsWith(const std::filesystem::path& file, const std::string& signature)
{
    std::string head(signature.size(), '\0');
    std::ifstream(file, std::ios::binary).read(head.data(), static_cast<std::streamsize>(head.size()));
    return head == signature;
}

TEST_F(OfficeWordModelTest, BuildsTextTableAndPicturesAndSavesBothFormats)
{
    testsupport::ScratchDir scratch;
    WriteTinyPng(scratch / "tiny.png");
    WriteTinyJpeg(scratch / "tiny.jpg");

    auto app = NewApplication();
    ASSERT_EQ(Call(app, "Visible", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);
    Variant version;
    ASSERT_EQ(Call(app, "Version", DISPATCH_PROPERTYGET, {}, &version), S_OK);
    ASSERT_TRUE(version.AsText());
    EXPECT_EQ(*version.AsText(), u"16.0");

    auto documents = GetObject(app, "Documents");
    Variant added;
    ASSERT_EQ(Call(documents, "Add", DISPATCH_METHOD, {}, &added), S_OK);
    auto document = added.AsObject();
    ASSERT_TRUE(document);
    auto selection = GetObject(app, "Selection");
    auto font = GetObject(selection, "Font");
    ASSERT_TRUE(selection && font);
    ASSERT_EQ(Call(font, "Name", DISPATCH_PROPERTYPUT, {Variant::Text(u"Times New Roman")}), S_OK);
    ASSERT_EQ(Call(font, "Size", DISPATCH_PROPERTYPUT, {Variant::Int(12)}), S_OK);
    ASSERT_EQ(Call(font, "Color", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);
    ASSERT_EQ(Call(font, "Bold", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);
    ASSERT_EQ(Call(font, "Italic", DISPATCH_PROPERTYPUT, {Variant::Int(0)}), S_OK);

    // tab, line break, and the control characters Word drops (cell mark,
    // non-breaking hyphen, field start)
    ASSERT_EQ(Type(selection, u"First\tparagraph\x0Bsecond line\x07\x1E\x13\r"), S_OK);
    ASSERT_EQ(Type(selection, u"Second paragraph\r"), S_OK);
    BuildRow(document, selection, {u"A1", u"B1"});
    BuildRow(document, selection, {u"A2", u"B2"});
    ASSERT_EQ(Type(selection, u"Under the table\x0C"), S_OK);
    auto shapes = GetObject(selection, "InlineShapes");
    for (const char* picture : {"tiny.png", "tiny.jpg"})
        ASSERT_EQ(Call(shapes, "AddPicture", DISPATCH_METHOD,
                       {Variant::Text((scratch / picture).u16string()), Variant::Byte(0), Variant::Byte(1)}),
                  S_OK)
            << picture;
    // a lone surrogate must not break the connection
    ASSERT_EQ(Type(selection, std::u16string(u"Pictures above") + char16_t(0xD800) + u"!"), S_OK);

    const auto docx = scratch / "built.docx";
    const auto doc = scratch / "built.doc";
    ASSERT_EQ(Call(document, "SaveAs", DISPATCH_METHOD, {Variant::Text(docx.u16string())}), S_OK);
    ASSERT_EQ(Call(document, "SaveAs", DISPATCH_METHOD, {Variant::Text(doc.u16string())}), S_OK);
    ASSERT_EQ(Call(document, "Close", DISPATCH_METHOD, {Variant::Int(0)}), S_OK);
    app.reset();
    documents.reset();
    document.reset();
    added = Variant{};
    selection.reset();
    font.reset();
    shapes.reset();

    EXPECT_TRUE(StartsWith(docx, "PK\x03\x04"));
    EXPECT_TRUE(StartsWith(doc, "\xD0\xCF\x11\xE0"));
    const std::vector<std::string> paragraphs{
        "First\\tparagraph\\nsecond line", "Second paragraph", "Under the table\\f", "Pictures above\xEF\xBF\xBD!"};
    const std::vector<std::vector<std::vector<std::string>>> tables{{{"A1", "B1"}, {"A2", "B2"}}};
    for (const auto& facts : {InspectDocx(docx), ReloadAsDocx(doc, scratch.path())}) {
        ASSERT_TRUE(facts.ok);
        EXPECT_EQ(facts.paragraphs, paragraphs);
        EXPECT_EQ(facts.tables, tables);
        EXPECT_EQ(facts.inlinePictures, 2);
        EXPECT_EQ(facts.mediaParts, 2);
        ASSERT_FALSE(facts.runs.empty());
        for (const auto& [name, halfPoints] : facts.runs) {
            EXPECT_EQ(name, "Times New Roman");
            EXPECT_EQ(halfPoints, "24");
        }
    }
}

}  // namespace
