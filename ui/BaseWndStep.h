// CBaseWndStep: the file selection page. The user picks the damaged document,
// sees its path and starts the repair once the file opens and the temporary
// folder has room for the job.
#pragma once

#include "ui/PageFrame.h"

#include <cstdint>

class QLineEdit;

namespace wizard {

// The room the repair keeps free besides the document itself.
constexpr std::int64_t kRepairReserve = 104'857'600;

// Whether the temporary folder's free bytes leave room for a file of size.
bool EnoughRoomToRepair(std::int64_t freeBytes, std::int64_t fileSize);
// The megabytes the message names: size / 1 MiB rounded down, plus 1.
std::uint32_t MegabytesNeeded(std::int64_t fileSize);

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

    QLineEdit* PathBox() const { return m_pPathBox; }

protected:
    bool OnPageCommand(int id) override;
    void ReloadTexts() override;

private:
    QLineEdit* m_pPathBox = nullptr;
    QFont m_textFont;
};
