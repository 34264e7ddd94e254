/*
 * Builds and runs the about box. The constructor runs OnInitDialog, which sizes and centres the
 * box, makes its fonts, loads the logo, creates the close and OK buttons and four links as
 * children, and then reads the version texts. Clicks on those children arrive at OnCommand as
 * command ids; it either ends the dialog or opens an address through OpenLink. paintEvent draws
 * the border, the version, the rules and the logo at fixed pixel places. The two helpers in
 * controls take no dialog, so the font height and the link-failure table can be used on their own.
 */
#include "controls/AboutDlg.h"

#include "app/LanguageStore.h"
#include "controls/HyperLink.h"
#include "controls/MessageBox.h"
#include "controls/ModernLook.h"
#include "controls/ProgramVersion.h"
#include "controls/ShellOpen.h"
#include "controls/UiFont.h"
#include "controls/XCmdBtn.h"
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace controls {

int AboutTextFontHeight(int dpiX, int dpiY)
{
    // Both resolutions must fall in the same band. 96 and 126 fall outside every band and keep the
    // default divisor.
    const auto within = [](int v, int low, int high) { return v >= low && v <= high; };
    int divisor = 72;
    if (within(dpiX, 97, 125) && within(dpiY, 97, 125))
        divisor = 92;
    else if (within(dpiX, 127, 150) && within(dpiY, 127, 150))
        divisor = 102;
    // The result is 10 × dpiY / divisor, negated. 96 dpi gives 960/72, about 13; 120 dpi gives
    // 1200/92, about 13; 144 dpi gives 1440/102, about 14. So the text barely grows as the
    // resolution rises.
    return -MulDiv(10, dpiY, divisor);
}

LinkFailure AboutLinkFailure(int shellResult)
{
    // Only the listed codes are known. Any other code gives no browser and no message, so OpenLink
    // then shows nothing.
    switch (shellResult) {
    // Codes 0, 2 and 31 hand the address to the fallback browser instead of showing a message.
    case 0:
    case 2:
    case 31: return {true, std::nullopt};
    case 3: return {false, QStringLiteral("The specified path was not found.")};
    case 5: return {false, QStringLiteral("The operating system denied access to the specified file.")};
    case 8: return {false, QStringLiteral("There was not enough memory to complete the operation.")};
    case 11: return {false, QStringLiteral("The file is invalid (it's a non-Win32 file).")};
    case 26: return {false, QStringLiteral("A sharing violation occurred.")};
    case 27: return {false, QStringLiteral("The file name association is incomplete or invalid.")};
    case 28:
        return {false,
                QStringLiteral("The DDE transaction could not be completed because the request timed out.")};
    case 29: return {false, QStringLiteral("The DDE transaction failed.")};
    case 30:
        return {false, QStringLiteral("The DDE transaction could not be completed because other DDE transactions "
                                      "were being processed.")};
    case 32: return {false, QStringLiteral("The specified DLL was not found.")};
    default: return {};
    }
}

}  // namespace controls

namespace {

const QColor kLinkBlue(12, 111, 173);
const QColor kBorderGrey(86, 86, 86);
const QColor kRuleGrey(180, 180, 180);

QString Text(const char* key) { return QString::fromStdString(LoadLangText(key)); }

void ShowFixedMessage(QWidget* owner, const QString& text)
{
    controls::ShowMessageBox({owner, text, QCoreApplication::applicationName(), controls::MessageIcon::None,
                              controls::MessageButtons::Ok});
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    OnInitDialog();
}

int CAboutDlg::DoModal() { return exec(); }

void CAboutDlg::OnInitDialog()
{
    const bool modern = controls::IsModernLook();
    const int height = controls::AboutTextFontHeight(logicalDpiX(), logicalDpiY());
    m_textFont = controls::MakeGdiFont(controls::UiFontFace(modern), height, controls::kFontWeightNormal);
    m_boldFont = controls::MakeGdiFont(controls::UiFontFace(modern), height, controls::kFontWeightBold);

    setFixedSize(kWidth, kHeight);
    // Centred over the window that owns it (a page is only part of that
    // window, and its geometry is the window's, not the screen's).
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    // The box centres over the owner's frame if there is one, else over the screen's available
    // area. Failing both, it uses a rectangle at the origin, whose centre minus half the box puts
    // the box at (0,0).
    const QRect around = owner     ? owner->frameGeometry()
                         : screen() ? screen()->availableGeometry()
                                    : QRect(0, 0, kWidth, kHeight);
    move(around.center() - QPoint(kWidth / 2, kHeight / 2));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    m_logo.LoadFromResource(50055, "PNG");
    m_rcClient = QRect(0, 0, kWidth, kHeight);

    // If any child cannot be made, the dialog still opens, but its version texts and title stay
    // empty.
    if (!CreateChildren())
        return;
    m_strVersionLabel = Text("IDS_VERSION_TEXT");
    m_strVersion = GetProgramVersionString();
    setWindowTitle(Text("IDS_ABOUT") + QLatin1Char(' '));
}

bool CAboutDlg::CreateChildren()
{
    const int left = m_rcClient.left();
    const int top = m_rcClient.top();
    const int right = m_rcClient.left() + m_rcClient.width();
    const std::uint32_t live = controls::WS_CHILD | controls::WS_VISIBLE | controls::BS_OWNERDRAW;

    auto* close = new CXCmdBtn;
    close->m_bNotifyParent = true;
    // The close button sits 25 pixels from the right edge and 7 from the top. If it cannot be
    // made, the method returns without a message, unlike the OK button and the links.
    if (close->Create(QString(), live, QRect(right - 25, top + 7, 18, 18),
                      this, kCloseId)) {
        close->m_nImageNormal = close->m_nImageHover = close->m_nImagePressed = 50049;
        m_pCloseButton = close;
    } else {
        delete close;
        return false;
    }

    auto* ok = new CXCmdBtn;
    ok->m_bNotifyParent = true;
    if (!ok->Create(QString(), controls::WS_CHILD | controls::WS_VISIBLE, QRect(left + 308, top + 135, 109, 43), this,
                    kOkId)) {
        delete ok;
        ShowFixedMessage(this, QStringLiteral("Failed to create OK button"));
        return false;
    }
    ok->m_nImageNormal = ok->m_nImageHover = ok->m_nImagePressed = 50050;
    m_pOkButton = ok;

    struct LinkSpec { int id; const char* key; QRect rect; };
    // Each link's shown text comes from a key ending in _TXT. The about link is the exception: its
    // text key is also the address key that OnCommand uses.
    const LinkSpec specs[] = {
        {kUninstallLinkId, "IDS_UNINSTALL_URL_TXT", QRect(left + 20, top + 99, 35, 20)},
        {kLicenceLinkId, "IDS_LICENSE_URL_TXT", QRect(left + 20, top + 126, 40, 20)},
        {kPolicyLinkId, "IDS_POLICY_URL_TXT", QRect(left + 70, top + 126, 100, 20)},
        {kAboutLinkId, "IDS_URL_ABOUT", QRect(left + 20, top + 151, 100, 20)},
    };
    // Links are filled in order. A failure leaves the earlier links in place and the rest null.
    for (std::size_t i = 0; i < std::size(specs); ++i) {
        m_links[i] = MakeLink(specs[i].id, specs[i].key, specs[i].rect);
        if (!m_links[i]) {
            ShowFixedMessage(this, QStringLiteral("Hyper-link creation fails"));
            return false;
        }
    }
    return true;
}

CHyperLink* CAboutDlg::MakeLink(int id, const char* textKey, const QRect& rect)
{
    auto* link = new CHyperLink;
    if (!link->Create(Text(textKey), controls::WS_CHILD | controls::WS_VISIBLE, rect, this, id)) {
        delete link;
        return nullptr;
    }
    link->SetUnderline(true);
    // The link, hover and pressed colours are all the same blue on white. m_crFill and m_crText
    // are what paintEvent actually paints the face with.
    link->SetColours(kLinkBlue, kLinkBlue, kLinkBlue, Qt::white);
    link->m_crFill = Qt::white;
    link->m_crText = kLinkBlue;
    return link;
}

void CAboutDlg::OnCommand(int id)
{
    // Link commands name the address keys, which differ from the text keys MakeLink used, except
    // for the about link.
    switch (id) {
    case kOkId: accept(); break;
    case kCloseId: reject(); break;
    case kUninstallLinkId: OpenLink("IDS_UNINSTALL_URL"); break;
    case kLicenceLinkId: OpenLink("IDS_LICENSE_URL"); break;
    case kPolicyLinkId: OpenLink("IDS_POLICY_URL"); break;
    case kAboutLinkId: OpenLink("IDS_URL_ABOUT"); break;
    default: break;
    }
}

void CAboutDlg::OpenLink(const char* addressKey)
{
    const QString address = Text(addressKey);
    std::optional<QString> message;
    // Help pages are opened from the program folder. A result of 32 or less from the local opener
    // shows the generic failure text for the page path.
    if (controls::IsPageOfTheHelp(address)) {
        // A page of the installed help (the licence, removing the package,
        // privacy): what shows web pages shows it.
        const QString page =
            controls::PagePath(address, QString::fromStdString(platform::ProgramFolder().string()));
        if (controls::OpenLocalPage(page) > 32)
            return;
        message = controls::LinkFailureText(page);
    } else {
        const int result = controls::ShellOpen(address);
        if (result > 32)
            return;
        // For example, a result of 5 gives the access-denied text. A result of 2 starts the
        // fallback browser, and the generic text appears only if that fails. A result of 4 is not
        // listed, so nothing is shown.
        const controls::LinkFailure failure = controls::AboutLinkFailure(result);
        if (failure.startBrowser && !controls::StartFallbackBrowser(address))
            message = controls::LinkFailureText(address);
        else if (!failure.startBrowser)
            message = failure.message;
    }
    if (message)
        controls::ShowMessageBox(
            {this, *message, Text("IDS_ERROR"), controls::MessageIcon::Error, controls::MessageButtons::Ok});
}

void CAboutDlg::keyPressEvent(QKeyEvent* event)
{
    // Both Enter keys end the dialog as OK. Other keys, Escape among them, go to QDialog, which
    // rejects on Escape.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnCommand(kOkId);
        return;
    }
    QDialog::keyPressEvent(event);
}

void CAboutDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect client = m_rcClient;
    painter.fillRect(client, kBorderGrey);
    // Filling the whole client grey and then all but a 2-pixel margin white leaves a 2-pixel grey
    // border.
    painter.fillRect(client.adjusted(2, 2, -2, -2), Qt::white);

    painter.setFont(m_textFont);
    painter.setPen(kLinkBlue);
    const int ascent = QFontMetrics(m_textFont).ascent();
    // Adding the ascent to y 77 puts the top of the text, not its baseline, at 77. That is seven
    // pixels below the rule drawn at 70.
    painter.drawText(QPoint(client.left() + 20, client.top() + 77 + ascent), m_strVersionLabel);
    painter.drawText(QPoint(client.left() + 72, client.top() + 77 + ascent), m_strVersion);

    painter.setPen(QPen(kRuleGrey, 1));
    painter.drawLine(QPoint(client.left() + 1, client.top() + 70), QPoint(client.right() - 1, client.top() + 70));
    // A 2-by-18 bar at x 62 sits between the licence link, which ends at x 60, and the policy
    // link, which starts at x 70.
    painter.fillRect(QRect(client.left() + 62, client.top() + 127, 2, 18), kRuleGrey);

    if (!m_logo.IsEmpty()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The logo is scaled into a fixed 230-by-44 rectangle whatever its own size. If the load
        // failed, the logo is simply left out.
        painter.drawImage(QRect(13, 13, 230, 44), *m_logo.m_pBitmap);
    }
}
