// CSavePage: the last step. The user chooses where the repaired copy goes;
// Save checks the room there, copies the result from the work folder,
// deletes the work file only once the copy is complete, and returns the
// wizard to its first page with the chosen folder opened.
#pragma once

#include "ui/PageFrame.h"

#include <ctime>
#include <filesystem>
#include <string>

class QLabel;
class QLineEdit;

namespace wizard {

// The save dialog's filter and default extension for a result type (made
// lower case in place); an unknown type keeps the previous filter.
struct SaveFilter {
    QString filter;
    QString defaultExtension;
};
SaveFilter SaveFilterFor(std::string& outputExtension);

// "Repaired <title> d-m-y, h-m-s", numbers without leading zeros.
QString SuggestedSaveName(const std::string& sourceTitle, const std::tm& localTime);

// The temporary result: repairedPath when set, else tempRecDoc.docx.
std::filesystem::path RepairedResult();

// What the page says when the copy could not be made.
QString CopyFailureText(const QString& target, const std::string& reason);

}  // namespace wizard

class CSavePage : public CPageFrame {
public:
    explicit CSavePage(CMainFrame& frame);

    bool Create();

    void OnBrowse();
    void OnSave();
    void OnBack();
    // Whether the page may go: true when its result was saved or there is
    // none, else after the person said so (the result is lost then).
    bool MayLeave();
    bool HoldsUnsavedResult() const;
    // Shows the recovered text in a dialog of its own, which the person closes.
    void OnPreview();

    QLineEdit* TargetBox() const { return m_pTargetBox; }
    QLabel* SummaryLabel() const { return m_pSummary; }
    std::filesystem::path TargetPath() const { return m_targetPath; }

protected:
    bool OnPageCommand(int id) override;
    void ReloadTexts() override;
    QList<int> OwnTabOrder() const override;
    int ReturnCommand() const override;
    int EscapeCommand() const override;

private:
    void Inform(const QString& text, QWidget* owner);

    QLineEdit* m_pTargetBox = nullptr;
    QLabel* m_pSummary = nullptr;
    QFont m_bigFont;
    QFont m_textFont;
    std::filesystem::path m_targetPath;
    std::filesystem::path m_targetFolder;
    // The damaged file of the job: the copy never goes over it.
    std::filesystem::path m_damagedFile;
};
