// Qt's own file dialog, where the desktop offers none (as offscreen): the
// size, type and date of a Word document are shown whole, not cut to "…".
#include "FileDialogCheck.h"
#include "PopupWatcher.h"
#include "WizardFixture.h"

#include "ui/WizardSeams.h"

#include <QFileDialog>

#include <string>

using namespace testsupport;
using namespace wizard;

namespace {

class QtFileDialog : public WizardFixture {
protected:
    QtFileDialog() : m_watcher([this](QWidget& popup) { OnPopup(popup); }) { SetFileDialogHandler({}); }

    ScratchDir settings;
    FreshDialogSettings freshSettings{settings.path()};
    std::string fileName = "Repaired report 14-12-2024, 7-42-5.docx";
    std::vector<ShownRow> rows;

private:
    void OnPopup(QWidget& popup)
    {
        auto* dialog = qobject_cast<QFileDialog*>(&popup);
        if (!dialog) {
            ADD_FAILURE() << "not a file dialog";
            popup.close();
            return;
        }
        rows.push_back(ReadShownRow(*dialog, fileName, [this](const std::function<bool()>& done) {
            return PumpUntil(done);
        }));
        dialog->reject();
    }

    PopupWatcher m_watcher;
};

TEST_F(QtFileDialog, ShowsSizeTypeAndDateOfADocumentWhole)
{
    // A size in KiB with a decimal, as Qt writes 258.9 KiB.
    WriteFileBytes(files.path() / fileName, std::vector<std::uint8_t>(265'123, 0x41));
    FileDialogRequest request;
    request.kind = FileDialogKind::Save;
    request.owner = &frame;
    request.filter = QStringLiteral("Microsoft Word Document File (*.docx) | *.docx||");
    request.defaultExtension = QStringLiteral("*.docx");
    // A whole path: the dialog opens in its folder, the document selected.
    request.suggestedName = QString::fromStdString((files.path() / fileName).string());
    EXPECT_TRUE(AskFileName(request).isEmpty());
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].texts.size(), 3) << "the document is listed";
    EXPECT_TRUE(rows[0].texts[0].contains(QStringLiteral("KiB"))) << rows[0].texts[0].toStdString();
    EXPECT_TRUE(rows[0].missing.isEmpty()) << rows[0].missing.join(QStringLiteral("; ")).toStdString();
}

}  // namespace
