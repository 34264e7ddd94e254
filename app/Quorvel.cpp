#include "app/Quorvel.h"

#include "platform/TempFolder.h"

#include "app/LanguageStore.h"
#include "app/StartupChecks.h"
#include "controls/AboutDlg.h"
#include "controls/MessageBox.h"
#include "docengine/DocRecoveryEngine.h"
#include "job/JobState.h"
#include "platform/ProgramFolder.h"
#include "word/EzWordAutomation.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

namespace {

controls::MessageIcon ToMessageIcon(app::RefusalIcon icon)
{
    switch (icon) {
    case app::RefusalIcon::Information: return controls::MessageIcon::Information;
    case app::RefusalIcon::Error: return controls::MessageIcon::Error;
    case app::RefusalIcon::None: break;
    }
    return controls::MessageIcon::None;
}

// A refusal is shown with no owner window: none exists yet.
bool Refused(const std::optional<app::StartupRefusal>& refusal)
{
    if (!refusal)
        return false;
    controls::ShowMessageBox({nullptr, QString::fromStdString(refusal->text), QString::fromStdString(refusal->caption),
                              ToMessageIcon(refusal->icon), controls::MessageButtons::Ok});
    return true;
}

}  // namespace

void NameWindowClass(QWidget& firstWindow)
{
    // X11 takes WM_CLASS when the process makes its first window: the
    // instance part from RESOURCE_NAME, the class part from the application
    // name of that moment. Both are the class the launcher entry names, so
    // every desktop matches the window to the entry; the application name
    // is Quorvel again at once.
    if (qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", CQuorvel::kWindowClass);
    // Wayland knows the window by the launcher entry's file name.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvel"));
    const QString name = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QString::fromLatin1(CQuorvel::kWindowClass));
    firstWindow.winId();
    QCoreApplication::setApplicationName(name);
}

void CentreOnStartScreen(QWidget& window)
{
    // The screen the person starts from: the one under the pointer.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Placed before it is shown, so that the desktop maps it there (a move
    // after the map may be ignored); the frame the desktop adds is not known
    // yet, so the window's own area is what is centred.
    QRect area(QPoint(), window.size());
    area.moveCenter(screen->availableGeometry().center());
    window.move(area.topLeft());
}

QString StartFileFromArguments(const QStringList& arguments)
{
    return arguments.size() > 1 ? arguments.at(1) : QString();
}

std::filesystem::path CQuorvel::DefaultProgramFolder() { return platform::ProgramFolder(); }

CQuorvel::CQuorvel(MainWindowFactory factory, std::filesystem::path programFolder)
    : m_factory(std::move(factory)), m_programFolder(std::move(programFolder))
{
}

CQuorvel::~CQuorvel()
{
    // The channel goes before the window it talks to.
    m_server.reset();
}

bool CQuorvel::InitInstance(const QStringList& arguments)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppName));
    // The settings file beside the program and the language it names.
    app::InitLanguageStore(m_programFolder);

    m_strStartFile = StartFileFromArguments(arguments);
    // Another copy first: a second start hands its file to the running
    // window, whose office may well be running for its repair.
    bool handedOver = false;
    const auto refused = app::CheckSingleInstance(
        m_instanceLock, app::SingleInstanceLockFile(),
        [this] { return app::HandToRunningInstance(app::InstanceSocketFile(), m_strStartFile); }, handedOver);
    m_bHandedOver = handedOver;
    if (handedOver || Refused(refused))
        return false;
    if (Refused(app::CheckOfficeNotRunning()))
        return false;
    {
        CEzWordAutomation word;
        if (Refused(app::CheckOfficeInstalledAndRecent(word)))
            return false;
    }
    // What a killed run left behind goes now; a running quorvel-cli keeps
    // its own.
    platform::RemoveDeadRunFolders();

    ReplaceWordAutomation(std::make_unique<CEzWordAutomation>());
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/png/102.png")));

    m_pMainWnd = m_factory ? m_factory(m_strStartFile) : nullptr;
    if (!m_pMainWnd)
        return false;
    if (auto* target = dynamic_cast<app::IInstanceTarget*>(m_pMainWnd.get())) {
        m_server = std::make_unique<app::InstanceServer>(*target);
        m_server->Listen(app::InstanceSocketFile());
    }
    m_pMainWnd->setWindowTitle(QString::fromLatin1(kAppName));
    // The wizard's frame names its class when it is made; any main window
    // carries it.
    NameWindowClass(*m_pMainWnd);
    CentreOnStartScreen(*m_pMainWnd);
    m_pMainWnd->show();
    m_pMainWnd->update();
    return true;
}

int CQuorvel::ExitInstance(int exitCode)
{
    m_server.reset();
    m_pMainWnd.reset();
    if (CurrentDocEngine())
        DestroyDocEngine();
    ReleaseWordAutomation();
    platform::RemoveRunFolder();
    return exitCode;
}

void CQuorvel::OnAppAbout()
{
    CAboutDlg about;
    about.DoModal();
}

std::unique_ptr<QWidget> CQuorvel::PlaceholderMainWindow(const QString& startFile)
{
    auto window = std::make_unique<QWidget>();
    window->resize(888, 530);
    auto* layout = new QVBoxLayout(window.get());
    auto* label = new QLabel(startFile.isEmpty() ? QString::fromLatin1(kAppName)
                                                 : QString::fromLatin1(kAppName) + QStringLiteral("\n") + startFile);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return window;
}
