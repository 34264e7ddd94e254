// The save page tells what came back before the person chooses where to put
// it: the summary line with the counts in the language's own digit grouping,
// and the preview of the recovered text, opened from the page.
#include "WizardFixture.h"

#include "app/LanguageStore.h"
#include "controls/ControlId.h"
#include "controls/XCmdBtn.h"
#include "job/DamagedFile.h"
#include "job/WorkFiles.h"
#include "ui/PreviewDialog.h"
#include "ui/SavePage.h"
#include "ui/WizardIds.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <string>

using namespace testsupport;
using namespace wizard;

namespace {

// Seven-digit word count and a completeness of 0.5, which the line shows as 50 %; the paragraph
// count does not appear in the expected lines.
ResultSummary ASummary(std::u16string text)
{
    ResultSummary summary;
    summary.method = RecoveryMethod::SalvagedParts;
    summary.content.words = 1234567;
    summary.content.paragraphs = 2;
    summary.content.tables = 4;
    summary.content.pictures = 2;
    summary.content.text = std::move(text);
    summary.completeness = 0.5;
    return summary;
}

class SavePageSummary : public WizardFixture {
protected:
    SavePageSummary()
    {
        // Together with English and German, copied by WizardFixture, these make the five languages
        // the fitting test walks through as indexes 0 to 4.
        for (const char* language : {"French", "Italian", "Spanish"})
            std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang" / (std::string(language) + ".INI"),
                                       program.folder.path() / "Lang" / (std::string(language) + ".INI"));
    }
    // Puts the language back to index 0 before WizardFixture's own teardown runs.
    ~SavePageSummary() override { SelectLanguage(0); }

    // Fills the selection the save page reads and puts the result file into the work folder before
    // the step is shown, then expects the frame to be on the save page.
    CSavePage& ShowSavePage(const ResultSummary& summary)
    {
        GetSelectionValues().outputExtension = "docx";
        GetSelectionValues().sourceTitle = "report";
        GetSelectionValues().summary = summary;
        WriteFileBytes(work.path() / std::string(workfiles::kRepairedPackage), resultBytes);
        frame.ShowStep(kShowSave);
        EXPECT_EQ(frame.PageId(), kSavePage);
        return *dynamic_cast<CSavePage*>(frame.Page());
    }
    void UseLanguage(int index)
    {
        // Language commands start at kFirstLanguage, so index 2 is kFirstLanguage + 2; the stored
        // index is read back to be sure the switch took.
        frame.Page()->OnCommand(kFirstLanguage + index);
        ASSERT_EQ(app::ReadLanguageIndex(), index);
    }
    static QLabel* Summary(CSavePage& page)
    {
        return dynamic_cast<QLabel*>(controls::FindChildById(page, kSummaryText));
    }
    // Finds the preview by object name among the visible top-level windows; null when none is
    // showing, so the test can wait both for it to open and for it to go.
    static CPreviewDialog* OpenPreview()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("previewDialog") && window->isVisible())
                return dynamic_cast<CPreviewDialog*>(window);
        return nullptr;
    }
};

TEST_F(SavePageSummary, ShowsTheCountsAndOpensThePreviewInTheChosenLanguage)
{
    struct Case {
        int language;
        const char* line;
        const char* previewTitle;
        const char* previewCaption;
    };
    const Case cases[] = {
        {0,
         "What came back — words: about 1,234,567, tables: 4, pictures: 2. "
         "About 50 % of what the damaged file says it held came back.",
         "Recovered text", "Preview…"},
        {2,
         "Wiederhergestellt – Wörter: etwa 1.234.567, Tabellen: 4, Bilder: 2. "
         "Etwa 50 % dessen, was die beschädigte Datei nach eigener Angabe enthielt, sind wieder da.",
         "Wiederhergestellter Text", "Vorschau …"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previewTitle);
        UseLanguage(c.language);
        // Traced against the expected preview: each \r becomes a line end, the \x0C after
        // "follows." adds an empty line, and the \x07 after "Second page" is dropped.
        CSavePage& page = ShowSavePage(ASummary(u"Dear Anna,\rthe report\tfollows.\r\x0C"
                                                u"Second page\x07\r"));
        QLabel* line = Summary(page);
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->isVisible());
        EXPECT_EQ(line->text().toStdString(), c.line);

        auto* preview = dynamic_cast<CXCmdBtn*>(page.Button(kPreviewButton));
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(preview->isEnabled());
        EXPECT_EQ(preview->m_strCaption.toStdString(), c.previewCaption);
        // No preview is open before the click, so the one found afterwards was opened by it.
        ASSERT_EQ(OpenPreview(), nullptr);
        // The destination is taken before the preview opens and compared once it has closed.
        const QString target = page.TargetBox()->text();
        QTest::mouseClick(preview, Qt::LeftButton);
        ASSERT_TRUE(PumpUntil([] { return OpenPreview() != nullptr; }));
        CPreviewDialog* dialog = OpenPreview();
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.previewTitle);
        ASSERT_NE(dialog->TextView(), nullptr);
        EXPECT_TRUE(dialog->TextView()->isReadOnly());
        // Paragraph and page ends become line ends; Word's cell marks go.
        EXPECT_EQ(dialog->TextView()->toPlainText().toStdString(),
                  "Dear Anna,\nthe report\tfollows.\n\nSecond page\n");
        EXPECT_EQ(dialog->parentWidget(), &page);
        dialog->reject();
        // Waits for the window to be hidden or deleted; PumpUntil also delivers deferred deletes.
        ASSERT_TRUE(PumpUntil([] { return OpenPreview() == nullptr; }));
        // Still the page to save from, its destination as it was.
        EXPECT_EQ(frame.PageId(), kSavePage);
        EXPECT_FALSE(target.isEmpty());
        EXPECT_EQ(page.TargetBox()->text(), target);
    }
}

TEST_F(SavePageSummary, WithoutTextThePreviewCannotBeOpened)
{
    struct Case {
        const char* what;
        ResultSummary summary;
        bool lineShown;
    };
    ResultSummary nothing;
    // Counts with empty text still give a summary line, while a default ResultSummary gives none;
    // in both cases the preview button is disabled.
    const Case cases[] = {
        {"counts without text", ASummary(u""), true},
        {"nothing came back", nothing, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSavePage& page = ShowSavePage(c.summary);
        EXPECT_EQ(Summary(page)->text().isEmpty(), !c.lineShown);
        auto* preview = page.Button(kPreviewButton);
        ASSERT_NE(preview, nullptr);
        EXPECT_FALSE(preview->isEnabled());
        // A click on the disabled button, then one pass of events, so a preview opened through a
        // posted event would still be seen.
        QTest::mouseClick(preview, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(OpenPreview(), nullptr);
    }
}

// The longest line there is (seven-digit counts and the share) fits its
// label in every language, measured in the label's font: whole words on
// lines that all lie inside the label, which itself overlaps nothing else
// on the page and stays below the heading.
TEST_F(SavePageSummary, TheLineFitsItsPlaceInEveryLanguage)
{
    // One summary for all languages: switching language is expected to rewrite the line on the
    // page already shown.
    CSavePage& page = ShowSavePage(ASummary(u"text"));
    QLabel* line = Summary(page);
    ASSERT_NE(line, nullptr);
    // Indexes 0 to 4 cover the five language files in the program folder.
    for (int language = 0; language < 5; ++language) {
        UseLanguage(language);
        SCOPED_TRACE(LoadLangText("IDS_SUMMARY"));
        const QString text = line->text();
        ASSERT_FALSE(text.isEmpty());
        const QFontMetricsF metrics(line->font(), line);
        // The height the text needs when wrapped at the label's contents width, compared with the
        // height the label actually has.
        const QRectF needed =
            metrics.boundingRect(QRectF(line->contentsRect()), Qt::AlignLeft | Qt::TextWordWrap, text);
        EXPECT_LE(needed.height(), line->contentsRect().height()) << text.toStdString();
        // The label's own measure must agree: its height for its current width fits inside its
        // height.
        EXPECT_LE(line->heightForWidth(line->width()), line->height()) << text.toStdString();
        // Wrapping breaks only at spaces, so a single word wider than the label would overflow
        // however the line wraps.
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            EXPECT_LE(metrics.horizontalAdvance(word), line->contentsRect().width()) << word.toStdString();
    }
    // Below the heading's band (75 to 105) and clear of every control.
    EXPECT_GE(line->geometry().top(), 105);
    // Only direct children, the page's own controls, are checked; hidden ones are skipped.
    for (QWidget* other : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != line && other->isVisible()) {
            EXPECT_FALSE(line->geometry().intersects(other->geometry()))
                << controls::ControlId(*other) << " at " << other->geometry().x() << "," << other->geometry().y();
        }
    }
}

}  // namespace
