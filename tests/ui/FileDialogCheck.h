// What Qt's own file dialog shows of one file in its detail view: the size,
// type and date as a person reads them, and those its columns cut.
#pragma once

#include <QAbstractItemModel>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QStyle>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

struct ShownRow {
    QStringList texts;    // size, type, date as the view shows them; empty when the file is not listed
    QStringList missing;  // what the view cuts, with the room it had
};

// Waits with pump until the dialog has read its folder and fitted its
// columns (or pump gives up), then reads the row of fileName.
inline ShownRow ReadShownRow(QFileDialog& dialog, const std::string& fileName,
                             const std::function<bool(const std::function<bool()>&)>& pump)
{
    ShownRow shown;
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) {
        shown.missing << QStringLiteral("Qt's own dialog without its detail view");
        return shown;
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
    // The delegate draws a text elided unless it has its own width and the
    // focus frame's margins on either side.
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const QFontMetrics metrics(view->font(), view->viewport());
    auto fits = [&](int column) {
        return metrics.horizontalAdvance(text(column)) + margin <= view->header()->sectionSize(column)
               && view->header()->sectionSizeHint(column) <= view->header()->sectionSize(column);
    };
    // The folder is read by a thread of Qt's; the dialog fits its columns
    // once it has been read.
    pump([&] { return row() >= 0 && !text(3).isEmpty() && fits(1) && fits(2) && fits(3); });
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
    return shown;
}

// Qt keeps the dialog's column widths in the user's settings: while it
// lives, the dialog starts from Qt's own, as on a first run.
class FreshDialogSettings {
public:
    explicit FreshDialogSettings(const std::filesystem::path& folder)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.string()));
    }
    ~FreshDialogSettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    }
};

}  // namespace testsupport
