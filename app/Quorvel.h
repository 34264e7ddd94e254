// CQuorvel: the application object. It runs the start-up checks in order,
// refuses to start (a message, then a non-zero exit) when a repair could not
// work, and opens the main window; at the end it lets go of what the repair
// job left behind.
//
//   QApplication qt(argc, argv);
//   CQuorvel quorvel(factory);
//   if (!quorvel.InitInstance(qt.arguments())) return 1;
//   return quorvel.ExitInstance(qt.exec());
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/InstanceChannel.h"
#include "app/SingleInstanceLock.h"

#include <filesystem>
#include <functional>
#include <memory>

class CQuorvel {
public:
    // The window class name the desktop sees for Quorvel's windows.
    static constexpr const char* kWindowClass = "QUORVEL_CLASS";
    static constexpr const char* kAppName = "Quorvel";
    // The standard About command every window's menu sends.
    static constexpr int ID_APP_ABOUT = 57664;

    // Makes the main window for the file named on the command line (empty
    // when none).
    using MainWindowFactory = std::function<std::unique_ptr<QWidget>(const QString& startFile)>;

    // programFolder: where the settings file, the language files and the tips
    // are (the folder of the running program unless a test says otherwise).
    explicit CQuorvel(MainWindowFactory factory = PlaceholderMainWindow,
                      std::filesystem::path programFolder = DefaultProgramFolder());
    ~CQuorvel();
    CQuorvel(const CQuorvel&) = delete;
    CQuorvel& operator=(const CQuorvel&) = delete;

    // True when the main window is open and the event loop should run; false
    // after a refusal was shown.
    bool InitInstance(const QStringList& arguments);
    // Releases the job's leftovers; returns exitCode.
    int ExitInstance(int exitCode);

    // The standard About command: the about box, modally.
    void OnAppAbout();

    QWidget* MainWindow() const { return m_pMainWnd.get(); }
    // The start went to the copy already running (its window took the file
    // or came to the front): this one ends, and that is no failure.
    bool HandedOver() const { return m_bHandedOver; }
    QString StartFile() const { return m_strStartFile; }

    // A plain window standing in until the wizard's main frame exists.
    static std::unique_ptr<QWidget> PlaceholderMainWindow(const QString& startFile);
    static std::filesystem::path DefaultProgramFolder();

private:
    MainWindowFactory m_factory;
    std::filesystem::path m_programFolder;
    app::SingleInstanceLock m_instanceLock;
    QString m_strStartFile;
    std::unique_ptr<QWidget> m_pMainWnd;
    // Listens for second starts while the window lives.
    std::unique_ptr<app::InstanceServer> m_server;
    bool m_bHandedOver = false;
};

// The start file: the first argument after the program's name, if any.
QString StartFileFromArguments(const QStringList& arguments);

// Makes the native window of the process's first window under the window
// class the launcher entry names (X11's WM_CLASS, Wayland's app id).
void NameWindowClass(QWidget& firstWindow);

// Moves window, not yet shown, to the centre of the screen the person
// starts from (the one under the pointer, else the primary one).
void CentreOnStartScreen(QWidget& window);
