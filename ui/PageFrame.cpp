/*
 * Gives every wizard page its shared frame: the logo, help menu, FAQ and tips buttons, the social
 * link, the painted bands and the heading. A page calls BuildPageFrame to make these controls and
 * ChainFocus once it is shown. Keys and button clicks go through OnCommand, which handles the
 * shared ids itself and passes the rest to the page's OnPageCommand. A language change reloads the
 * shared captions and recomputes the help and FAQ button rectangles, because their widths follow
 * the caption lengths.
 */
#include "ui/PageFrame.h"

#include "ui/MainFrame.h"
#include "ui/PageCommands.h"
#include "ui/QtTexts.h"
#include "ui/WizardIds.h"

#include "app/LanguageStore.h"
#include "controls/AboutDlg.h"
#include "controls/ControlId.h"
#include "controls/ModernLook.h"
#include "controls/TipOfTheDay.h"
#include "controls/UiFont.h"
#include "controls/WindowStyles.h"
#include "controls/XCmdBtn.h"

#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

namespace wizard {

namespace {

const QColor kBandColour(0, 98, 152);
const QColor kMiddleColour(17, 115, 170);
const QColor kHeadingColour(222, 222, 222);
// Height of the top and bottom bands PaintBands draws; the middle colour fills what lies between
// them.
constexpr int kBandHeight = 30;

QString Text(const char* key) { return QString::fromStdString(LoadLangText(key)); }

QAction* AddItem(QMenu& menu, const QString& text, int id, int picture)
{
    QAction* action = menu.addAction(QIcon(QStringLiteral(":/png/%1.png").arg(picture)), text);
    action->setData(id);
    return action;
}

}  // namespace

// QRect's point constructor includes its bottom-right corner, so one is taken off to make right
// and bottom exclusive: Ltrb(5, 5, 98, 26) is 93 wide and 21 high.
QRect Ltrb(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)); }

QRect HelpButtonRect(qsizetype captionLength)
{
    // Width is 8 pixels per caption character plus 16, right-aligned at 880: a 4-character caption
    // gives width 48, left 832.
    const int left = 880 - (8 * static_cast<int>(captionLength) + 16);
    return Ltrb(left, 5, 880, 21);
}

QRect FaqButtonRect(qsizetype helpCaptionLength, qsizetype faqCaptionLength, bool fileSelectionPage)
{
    // The right edge sits 20 pixels left of the help button, or 18 on the file selection page.
    // Help caption 4 and FAQ caption 3 give right 812, width 46 and left 766.
    const int right = HelpButtonRect(helpCaptionLength).left() - 20 + (fileSelectionPage ? 2 : 0);
    const int width = 10 * static_cast<int>(faqCaptionLength) + 16;
    return Ltrb(right - width, 5, right, 21);
}

QString OwnLanguageName(int languageIndex)
{
    // Indexed like the language table; an index outside it gives an empty name.
    static const char* const kNames[] = {"English", "Français", "Deutsch", "Italiano", "Español"};
    if (languageIndex < 0 || languageIndex >= static_cast<int>(std::size(kNames)))
        return {};
    return QString::fromUtf8(kNames[languageIndex]);
}

std::unique_ptr<QMenu> BuildHelpMenu(int languageIndex)
{
    auto menu = std::make_unique<QMenu>();
    QMenu* language = menu->addMenu(Text("IDS_MENU_LANGUAGE"));
    // Item ids run from kFirstLanguage, so OnCommand's range check sends a chosen item to
    // OnLanguage.
    for (int i = 0; i < app::kLanguageCount; ++i) {
        QAction* item = AddItem(*language, OwnLanguageName(i), kFirstLanguage + i,
                                i == languageIndex ? kMenuLanguageActive : kMenuLanguageOther);
        // The mark a screen reader tells, beside the picture a person sees.
        item->setCheckable(true);
        item->setChecked(i == languageIndex);
    }
    AddItem(*menu, Text("IDS_MENU_HELP"), kHelp, kMenuHelp)->setShortcut(QKeySequence(Qt::Key_F1));
    AddItem(*menu, Text("IDS_MENU_SUPPORT"), kSupport, kMenuSupport);
    AddItem(*menu, Text("IDS_MENU_UPDATE"), kUpdate, kMenuUpdate);
    AddItem(*menu, Text("IDS_MENU_ABOUT"), kAbout, kMenuAbout);
    return menu;
}

void PaintBands(QPainter& painter, const QRect& client)
{
    painter.fillRect(client, kMiddleColour);
    painter.fillRect(QRect(client.left(), client.top(), client.width(), kBandHeight), kBandColour);
    // bottom() is inclusive, hence the +1: at height 503 the lower band starts at row 473.
    painter.fillRect(QRect(client.left(), client.bottom() + 1 - kBandHeight, client.width(), kBandHeight), kBandColour);
}

}  // namespace wizard

using namespace wizard;

CPageFrame::CPageFrame(CMainFrame& frame, int pageId) : QWidget(&frame), m_frame(frame)
{
    controls::SetControlId(*this, pageId);
    // Cleared on both construction and destruction, so a remembered hot button id does not outlive
    // the page it came from.
    g_nLastHotButtonId = -1;
    m_headingFont = controls::MakeUiFont(this, 10, controls::kFontWeightNormal, controls::IsModernLook());
}

CPageFrame::~CPageFrame() { g_nLastHotButtonId = -1; }

CXCmdBtn* CPageFrame::Button(int id) const { return dynamic_cast<CXCmdBtn*>(controls::FindChildById(*this, id)); }

QList<QWidget*> CPageFrame::TabOrder() const
{
    QList<QWidget*> order;
    QList<int> ids = OwnTabOrder();
    ids << kHelpMenuButton << kFaqButton << kTipsBar;
    // Ids whose control does not exist are skipped. The social link is not in the order.
    for (const int id : ids)
        if (QWidget* control = controls::FindChildById(*this, id))
            order << control;
    return order;
}

void CPageFrame::ChainFocus()
{
    const QList<QWidget*> order = TabOrder();
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    // The first control that is enabled and not hidden takes the focus; if there is none, the
    // focus stays where it was.
    for (QWidget* control : order)
        if (control->isEnabled() && !control->isHidden()) {
            control->setFocus(Qt::TabFocusReason);
            break;
        }
}

void CPageFrame::keyPressEvent(QKeyEvent* event)
{
    // The keypad modifier is dropped so that Enter on the keypad matches the NoModifier test.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    int command = 0;
    if (event->key() == Qt::Key_F1 && modifiers == Qt::NoModifier)
        command = kHelp;
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier)
        command = ReturnCommand();
    else if (event->key() == Qt::Key_Escape && modifiers == Qt::NoModifier)
        command = EscapeCommand();
    else if (event->matches(QKeySequence::Open))
        command = OpenCommand();
    // A key stands for its button only while the button may be pressed.
    const CXCmdBtn* button = command == kHelp ? nullptr : Button(command);
    // Help has no button of that id and always runs. A command whose button is absent also runs;
    // only a disabled or hidden button lets the key pass on.
    if (command == 0 || (button && (!button->isEnabled() || button->isHidden()))) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    OnCommand(command);
}

CXCmdBtn* CPageFrame::AddButton(int id, const QRect& rect, int normal, int hover, int pressed, const QString& caption,
                                bool enabled, bool rememberHot)
{
    auto* button = new CXCmdBtn(this);
    button->m_nImageNormal = normal;
    button->m_nImageHover = hover;
    button->m_nImagePressed = pressed;
    button->m_bNotifyParent = true;
    button->m_bRememberHot = rememberHot;
    button->SetCaption(caption);
    std::uint32_t style = controls::WS_CHILD | controls::WS_VISIBLE | controls::BS_OWNERDRAW;
    if (!enabled)
        style |= controls::WS_DISABLED;
    // On failure the button is deleted and null is returned; callers treat null as a failed page
    // build.
    if (!button->Create(caption, style, rect, this, id)) {
        delete button;
        return nullptr;
    }
    return button;
}

bool CPageFrame::BuildPageFrame(bool fileSelectionPage)
{
    m_bFileSelectionPage = fileSelectionPage;
    CXCmdBtn* tips = AddButton(kTipsBar, Ltrb(506, 480, 850, 496), kTipsImage, kTipsImage, kTipsImage,
                               Text("IDS_TIPS"), true, true);
    // The tips bar is made first. After it, the && chain stops at the first control that fails,
    // and controls already made stay as children.
    if (!tips)
        return false;
    SelectTipOfTheDay(*tips);
    const QString help = Text("IDS_RHELP");
    const QString faq = Text("IDS_FAQ");
    return AddButton(kLogo, Ltrb(5, 5, 98, 26), kLogoImage, kLogoImage, kLogoImage, QString(), false, true)
           && AddButton(kHelpMenuButton, HelpButtonRect(help.size()), kHelpNormal, kHelpHot, kHelpPressed, help,
                        true, false)
           && AddButton(kFaqButton, FaqButtonRect(help.size(), faq.size(), fileSelectionPage), kFaqImage, kFaqImage,
                        kFaqImage, faq, true, false)
           && AddSocialLink();
}

bool CPageFrame::AddSocialLink()
{
    CXCmdBtn* social = AddButton(kSocialLink, Ltrb(10, 480, 26, 496), kSocialImage, kSocialImage, kSocialImage,
                                 QString(), true, true);
    // Shown only with a page to go to.
    if (social && SocialAddress().isEmpty())
        social->hide();
    // A hidden link still counts as built; only a failed creation fails the frame.
    return social != nullptr;
}

void CPageFrame::LayOutHelpButtons()
{
    CXCmdBtn* help = Button(kHelpMenuButton);
    CXCmdBtn* faq = Button(kFaqButton);
    if (!help || !faq)
        return;
    // Captions change length with the language, so both rectangles are recomputed from the same
    // formulas the build used.
    help->setGeometry(HelpButtonRect(help->m_strCaption.size()));
    faq->setGeometry(FaqButtonRect(help->m_strCaption.size(), faq->m_strCaption.size(), m_bFileSelectionPage));
}

void CPageFrame::ReloadTexts()
{
    if (CXCmdBtn* faq = Button(kFaqButton))
        faq->SetCaption(Text("IDS_FAQ"));
    if (CXCmdBtn* help = Button(kHelpMenuButton))
        help->SetCaption(Text("IDS_RHELP"));
    // The bar keeps the tip it shows, in the new language with its caption.
    if (CXCmdBtn* tips = Button(kTipsBar)) {
        tips->SetCaption(Text("IDS_TIPS"));
        ShowTipInChosenLanguage(*tips);
    }
    LayOutHelpButtons();
}

void CPageFrame::SendToFrame(int command) { m_frame.OnCommand(command); }

void CPageFrame::OnButtonReset(int id, bool) { controls::ForwardButtonReset(*this, id); }

void CPageFrame::OnCommand(int id)
{
    if (id >= kFirstLanguage && id <= kLastLanguage) {
        OnLanguage(id);
        return;
    }
    switch (id) {
    case kHelpMenuButton:
        OnHelpMenu();
        return;
    case kHelp:
        OpenHelp(this);
        return;
    case kUpdate:
        // Unlike a silent check, a missing updater here shows the not-found message.
        StartProgram(this, QStringLiteral("vexupdate.exe"), {QStringLiteral("/NoUpdateSelf")}, false);
        return;
    case kAbout: {
        CAboutDlg about(this);
        about.DoModal();
        return;
    }
    case kSupport:
        OpenLink(this, SupportAddress());
        return;
    case kFaqButton:
        OpenLink(this, FaqAddress());
        return;
    case kSocialLink:
        // Checked again because the link can be reached as a command while no address is set.
        if (!SocialAddress().isEmpty())
            OpenLink(this, SocialAddress());
        return;
    case kTipsBar:
        m_frame.ShowTipPopup();
        return;
    default:
        // The page's answer is not used; an id nobody handles is simply dropped.
        OnPageCommand(id);
    }
}

void CPageFrame::OnHelpMenu()
{
    const auto menu = BuildHelpMenu(app::ReadLanguageIndex());
    CXCmdBtn* help = Button(kHelpMenuButton);
    // The menu opens at the help button's bottom-left corner, or at the page's top-left when the
    // button is missing.
    const QPoint at = help ? help->mapToGlobal(QPoint(0, help->height())) : mapToGlobal(QPoint());
    // A dismissed menu returns null. A chosen action's data re-enters OnCommand, so language items
    // and the help items take the same path as buttons.
    if (QAction* chosen = menu->exec(at))
        OnCommand(chosen->data().toInt());
}

void CPageFrame::OnLanguage(int id)
{
    const int current = app::ReadLanguageIndex();
    if (id == kFirstLanguage + current)
        return;  // already active: the settings file stays untouched
    // The new index is read back from the store rather than taken from id before the Qt texts and
    // captions are reloaded.
    SelectLanguage(id - kFirstLanguage);
    UseQtTextsFor(app::ReadLanguageIndex());
    ReloadTexts();
    update();
}

void CPageFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintBands(painter, rect());
    // The grey heading band spans 60..824 by 75..105 and the white body 105..420, over the middle
    // colour PaintBands laid down.
    painter.fillRect(Ltrb(60, 75, 824, 105), kHeadingColour);
    painter.fillRect(Ltrb(60, 105, 824, 420), Qt::white);
    painter.setFont(m_headingFont);
    painter.setPen(Qt::black);
    // The text is inset 10 pixels from the band's left and 5 from its top: 750 wide, 25 high.
    painter.drawText(QRect(70, 80, 824 - 70 - 4, 105 - 80), Qt::AlignLeft | Qt::AlignTop, m_strHeading);
}
