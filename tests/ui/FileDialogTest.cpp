// Qt's own file dialog, where the desktop offers none (as offscreen): the
// size, type and date of a Word document are shown whole, not cut to "…".
#include "PopupWatcher.h"
#include "WizardFixture.h"

#include "ui/WizardSeams.h"

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QTreeView>

#include <string>

using namespace testsupport;
using namespace wizard;

namespace {

struct ShownRow {
    QStringList texts;    // size, type, date as the view shows them
    QStringList missing;  // those the column cuts, with the room they had
};

class QtFileDialog : public WizardFixture {
protected:
    QtFileDialog() : m_watcher([this](QWidget& popup) { OnPopup(popup); })
    {
        SetFileDialogHandler({});
        // Qt keeps the dialog's column widths in the user's settings; the
        // dialog starts here from Qt's own, as on a first run.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settings.path().string()));
    }
    ~QtFileDialog() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }

    ScratchDir settings;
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
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!view) {
            ADD_FAILURE() << "Qt's own dialog has a detail view";
            dialog->reject();
            return;
        }
        QAbstractItemModel* model = view->model();
        auto row = [&] {
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < model->rowCount(root); ++r)
                if (model->index(r, 0, root).data().toString().toStdString() == fileName)
                    return r;
            return -1;
        };
        auto text = [&](int column) { return model->index(row(), column, view->rootIndex()).data().toString(); };
        // The folder is read by a thread of Qt's; the dialog fits its
        // columns when it has been read.
        const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
        const QFontMetrics metrics(view->font(), view->viewport());
        auto fits = [&](int column) {
            return metrics.horizontalAdvance(text(column)) + margin <= view->header()->sectionSize(column)
                   && view->header()->sectionSizeHint(column) <= view->header()->sectionSize(column);
        };
        PumpUntil([&] { return row() >= 0 && !text(3).isEmpty() && fits(1) && fits(2) && fits(3); });
        ShownRow shown;
        for (int column = 1; row() >= 0 && column <= 3; ++column) {
            shown.texts << text(column);
            if (!fits(column))
                shown.missing << QStringLiteral("%1 in %2 px").arg(text(column)).arg(view->header()->sectionSize(column));
        }
        // The columns lie inside the view: no scrolling sideways to read them.
        if (view->header()->length() > view->viewport()->width())
            shown.missing << QStringLiteral("columns %1 px in a view %2 px wide")
                                 .arg(view->header()->length())
                                 .arg(view->viewport()->width());
        rows.push_back(shown);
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
