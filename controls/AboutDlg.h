// CAboutDlg: the modal about box. A white box with a grey border, the logo,
// the version, four links whose addresses come from the language file, and
// an OK and a close button. Escape, Enter and both buttons end it.
#pragma once

#include "controls/CommandTarget.h"
#include "controls/GdiPlusBitmap.h"

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>

#include <array>
#include <optional>

class CHyperLink;
class CXCmdBtn;

namespace controls {

// The about box's text height: the text keeps about the same pixel size on
// screens of higher resolution.
int AboutTextFontHeight(int dpiX, int dpiY);

// What the about box does when the shell could not open a link: start the
// fallback browser, or show a message, or nothing.
struct LinkFailure {
    bool startBrowser = false;
    std::optional<QString> message;
};
LinkFailure AboutLinkFailure(int shellResult);

}  // namespace controls

class CAboutDlg : public QDialog, public ICommandTarget {
public:
    static constexpr int kOkId = 1;
    static constexpr int kCloseId = 2;
    static constexpr int kUninstallLinkId = 50052;
    static constexpr int kLicenceLinkId = 50053;
    static constexpr int kPolicyLinkId = 50057;
    static constexpr int kAboutLinkId = 50051;
    static constexpr int kWidth = 435;
    static constexpr int kHeight = 190;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // Runs the box modally; the result is not used.
    int DoModal();

    void OnCommand(int id) override;

    QString VersionLabel() const { return m_strVersionLabel; }
    QString VersionString() const { return m_strVersion; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnInitDialog();
    bool CreateChildren();
    CHyperLink* MakeLink(int id, const char* textKey, const QRect& rect);
    void OpenLink(const char* addressKey);

    CGdiPlusBitmapResource m_logo;
    QRect m_rcClient;
    CXCmdBtn* m_pCloseButton = nullptr;
    CXCmdBtn* m_pOkButton = nullptr;
    std::array<CHyperLink*, 4> m_links{};
    QString m_strVersionLabel;
    QString m_strVersion;
    QFont m_textFont;
    QFont m_boldFont;
};
