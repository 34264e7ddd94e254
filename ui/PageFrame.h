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

// The help menu: language (the five languages, each in its own name, with
// the mark of the active one), help, support, update, about, captioned from
// the language file. Each action's data is its command id.
std::unique_ptr<QMenu> BuildHelpMenu(int languageIndex);

// Each language of the language table in its own name ("Deutsch" for
// German), as a person looks for it whatever language is shown.
QString OwnLanguageName(int languageIndex);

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
    // The page's own controls first, in the order Tab reaches them, then
    // the frame's help, FAQ and tips; the first of them has the focus when
    // the page is shown.
    QList<QWidget*> TabOrder() const;
    // Puts the controls in TabOrder() and gives the first the focus.
    void ChainFocus();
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
    // The page's own controls, by id, in the order Tab reaches them.
    virtual QList<int> OwnTabOrder() const { return {}; }
    // What the keys of every page do: Return the page's main command (0:
    // none), Escape its way back or its cancel (0: none), Ctrl+O its file
    // dialog (0: none); F1 is the help on every page.
    virtual int ReturnCommand() const { return 0; }
    virtual int EscapeCommand() const { return 0; }
    virtual int OpenCommand() const { return 0; }
    void keyPressEvent(QKeyEvent* event) override;
    CXCmdBtn* AddButton(int id, const QRect& rect, int normal, int hover, int pressed, const QString& caption,
                        bool enabled, bool rememberHot);
    void SendToFrame(int command);
    CMainFrame& Frame() const { return m_frame; }

    void paintEvent(QPaintEvent* event) override;

    QString m_strHeading;
    QFont m_headingFont;

private:
    void LayOutHelpButtons();
    bool AddSocialLink();

    CMainFrame& m_frame;
    bool m_bFileSelectionPage = false;
};
