// CPageFrame: what every wizard page shares. Its controls (logo, help menu
// button, FAQ button, social-page link, tips bar), the painting of the
// background bands, the heading band and the white body, and the commands of
// the help menu and the links. Each page derives from it, builds its own
// controls and routes its own commands through OnPageCommand.
#pragma once

#include "controls/ButtonHost.h"
#include "controls/CommandTarget.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>

class CMainFrame;
class CXCmdBtn;
class QMenu;

namespace wizard {

// left, top, right, bottom as a rectangle.
QRect Ltrb(int left, int top, int right, int bottom);

// The help menu button's rectangle for a caption of length characters, laid
// out from x = 880, and the FAQ button's to its left (shifted 2 pixels right
// on the file selection page).
QRect HelpButtonRect(qsizetype captionLength);
QRect FaqButtonRect(qsizetype helpCaptionLength, qsizetype faqCaptionLength, bool fileSelectionPage);

// The help menu: language (with the mark of the active one), help, support,
// update, about. Each action's data is its command id.
std::unique_ptr<QMenu> BuildHelpMenu(int languageIndex);

// The three background bands of the main window's client area.
void PaintBands(QPainter& painter, const QRect& client);

}  // namespace wizard

class CPageFrame : public QWidget, public ICommandTarget, public IButtonHost {
public:
    CPageFrame(CMainFrame& frame, int pageId);
    ~CPageFrame() override;

    // The shared commands, then the page's own.
    void OnCommand(int id) override;
    void OnButtonHover(int) override {}
    void OnButtonReset(int id, bool fromHover) override;

    CXCmdBtn* Button(int id) const;
    QString Heading() const { return m_strHeading; }
    // The shared commands of the help menu and the links.
    void OnHelpMenu();
    void OnLanguage(int id);

protected:
    // False when the command is not the page's.
    virtual bool OnPageCommand(int id) = 0;
    // Rereads the texts a language change affects; the base reloads the
    // captions of the help, FAQ and tips buttons.
    virtual void ReloadTexts();

    // Builds the shared controls; false when one cannot be made.
    bool BuildPageFrame(bool fileSelectionPage);
    CXCmdBtn* AddButton(int id, const QRect& rect, int normal, int hover, int pressed, const QString& caption,
                        bool enabled, bool rememberHot);
    void SendToFrame(int command);
    CMainFrame& Frame() const { return m_frame; }

    void paintEvent(QPaintEvent* event) override;

    QString m_strHeading;
    QFont m_headingFont;

private:
    void LayOutHelpButtons();

    CMainFrame& m_frame;
    bool m_bFileSelectionPage = false;
};
