// A second start of the wizard talks to the first: the running window comes
// to the front and, when it waits on its first page, takes the file the
// second start was given ("Open with" from the file manager); otherwise it
// answers what it is doing, and the second start says so. The channel is a
// local socket beside the single-instance lock, in the user's private
// temporary folder (mode 0700): no other user can reach it.
#pragma once

#include <QObject>
#include <QString>

#include <filesystem>

class QLocalServer;

namespace app {

enum class HandOver {
    Taken,      // the running window took the file
    Raised,     // no file was given: the window came to the front
    Repairing,  // it is repairing a document and cannot take a file now
    Saving,     // it holds a repaired copy not saved yet
    NoAnswer,   // nothing listens (quorvel-cli holds the lock) or it did not answer
};

// What the running window does with a second start.
class IInstanceTarget {
public:
    virtual ~IInstanceTarget() = default;
    // file is absolute, or empty when the second start was given none.
    virtual HandOver TakeSecondStart(const QString& file) = 0;
};

// "Quorvel.socket" beside the lock; empty when the private folder cannot be
// used.
std::filesystem::path InstanceSocketFile();

// The running wizard's end of the channel; it answers while the event loop
// runs.
class InstanceServer : public QObject {
public:
    explicit InstanceServer(IInstanceTarget& target);
    ~InstanceServer() override;
    // Only the holder of the single-instance lock listens, so a socket file
    // left by a copy that crashed is replaced.
    bool Listen(const std::filesystem::path& socket);

private:
    void OnConnection();

    IInstanceTarget& m_target;
    QLocalServer* m_server = nullptr;
};

// The second start's end: hands file (made absolute here, the first copy
// runs in another folder) to the copy listening at socket and returns its
// answer. Waits at most timeoutMs for it.
HandOver HandToRunningInstance(const std::filesystem::path& socket, const QString& file, int timeoutMs = 5000);

}  // namespace app
