// CBaseWndStep: the file selection page. The user picks the damaged document,
// sees its path and starts the repair once the file opens and the temporary
// folder has room for the job.
#pragma once

#include "ui/PageFrame.h"

#include <QString>

#include <cstdint>

class QLineEdit;

namespace wizard {

// The room the repair keeps free besides the document itself.
constexpr std::int64_t kRepairReserve = 104'857'600;

// Whether the temporary folder's free bytes leave room for a file of size.
bool EnoughRoomToRepair(std::int64_t freeBytes, std::int64_t fileSize);
// The megabytes the message names: size / 1 MiB rounded down, plus 1.
std::uint32_t MegabytesNeeded(std::int64_t fileSize);

// The file a person typed or pasted into the path box: surrounding blanks
// and quotes gone, a file:// address (what a file manager's copy pastes)
// as its path, "~/" as the home folder; empty when nothing is left.
QString TypedPath(const QString& text);

}  // namespace wizard

class CBaseWndStep : public CPageFrame {
public:
    explicit CBaseWndStep(CMainFrame& frame);

    bool Create();

    void OnBrowse();
    void OnRepair();
    // What a confirmed open dialog does: show the path and make it the
    // damaged file, with its extension and title.
    void ChooseFile(const QString& fullPath);
    // A file dropped on the window: chosen as Browse chooses one, with the
    // selection renewed first. False when nothing was chosen (an office is
    // running, which Browse refuses too).
    bool ChooseDroppedFile(const QString& fullPath);

    QLineEdit* PathBox() const { return m_pPathBox; }

protected:
    bool OnPageCommand(int id) override;
    void ReloadTexts() override;
    QList<int> OwnTabOrder() const override;
    int ReturnCommand() const override;
    int OpenCommand() const override;

private:
    // What Browse does before its dialog: refuses while an office runs
    // (false), else clears the work files and the values of the file chosen
    // before.
    bool RenewSelection();
    // A path typed or pasted into the box is taken as a chosen file, when it
    // is not the one chosen already; false when Browse would refuse now.
    bool TakeTypedPath();
    QLineEdit* m_pPathBox = nullptr;
    QFont m_textFont;
};
