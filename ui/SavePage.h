// CSavePage: the last step. The destination starts filled (the suggested
// name in the damaged file's folder, or in the documents folder where that
// one cannot be written), in the format chosen beside it; Browse chooses
// another. Save checks the room there, has the office write the copy anew
// for another format, copies the result from the work folder, deletes the
// work file only once the copy is complete, and returns the wizard to its
// first page with the chosen folder opened. The page is not left with the
// result unsaved without a question.
#pragma once

#include "ui/PageFrame.h"

#include <ctime>
#include <filesystem>
#include <string>

class QComboBox;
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

// Where the copy goes unless the person says otherwise: the damaged file's
// folder when the user may write there, else the documents folder.
std::filesystem::path DefaultSaveFolder(const std::filesystem::path& damagedFile);

}  // namespace wizard

class CSavePage : public CPageFrame {
public:
    explicit CSavePage(CMainFrame& frame);

    bool Create();

    void OnBrowse();
    void OnSave();
    void OnBack();
    // Shows the recovered text in a dialog of its own, which the person closes.
    void OnPreview();
    // Whether the page may go: true when its result was saved or there is
    // none, else after the person said so (the result is lost then).
    bool MayLeave();
    bool HoldsUnsavedResult() const;
    // The office is writing the copy in another format.
    bool IsBusy() const { return m_bBusy; }

    QLineEdit* TargetBox() const { return m_pTargetBox; }
    QComboBox* FormatBox() const { return m_pFormat; }
    QLabel* SummaryLabel() const { return m_pSummary; }
    std::filesystem::path TargetPath() const { return m_targetPath; }
    // The extension of the chosen format ("doc", "docx", "odt", "pdf", "txt").
    std::string Format() const;
    void ChooseFormat(const std::string& extension);

protected:
    bool OnPageCommand(int id) override;
    void ReloadTexts() override;
    QList<int> OwnTabOrder() const override;
    int ReturnCommand() const override;
    int EscapeCommand() const override;

private:
    void Inform(const QString& text, QWidget* owner);
    void Refuse(const QString& text);
    void FillFormats();
    void OnFormatChanged();
    // confirmed: the save dialog asked before this file could be replaced.
    void SetTarget(const std::filesystem::path& target, bool confirmed);
    // The result as the chosen format wants it: the result itself, or a
    // copy the office wrote anew (empty when it could not). converted says
    // which.
    std::filesystem::path SourceInFormat(bool& converted);
    void SetBusy(bool busy);

    QLineEdit* m_pTargetBox = nullptr;
    QComboBox* m_pFormat = nullptr;
    QLabel* m_pSummary = nullptr;
    QLabel* m_pSaving = nullptr;
    QFont m_bigFont;
    QFont m_textFont;
    std::filesystem::path m_targetPath;
    std::filesystem::path m_targetFolder;
    bool m_bTargetConfirmed = false;
    bool m_bBusy = false;
    // The damaged file of the job: the copy never goes over it.
    std::filesystem::path m_damagedFile;
    // The format the result is offered in at first, and the one it was made in.
    std::string m_defaultFormat;
    std::string m_naturalFormat;
};
