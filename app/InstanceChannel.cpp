/*
 * Carries a second start's request to the running copy over a local socket, and that copy's
 * one-word answer back. InstanceServer listens at the socket file, reads one line per connection,
 * passes the file (or none) to its IInstanceTarget, writes the answer word and disconnects.
 * HandToRunningInstance is the other end: it writes the request and waits for one line. Both ends
 * map HandOver values to words through the same table, so a word missing from it reads as
 * NoAnswer.
 */
#include "app/InstanceChannel.h"

#include "platform/TempFolder.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QUrl>

#include <array>
#include <utility>

namespace app {

namespace {

// One line each way: "OPEN <percent-encoded path>" or "RAISE", and the
// answer's word.
constexpr std::array<std::pair<HandOver, const char*>, 4> kAnswers = {{
    {HandOver::Taken, "TAKEN"},
    {HandOver::Raised, "RAISED"},
    {HandOver::Repairing, "REPAIRING"},
    {HandOver::Saving, "SAVING"},
}};

// NoAnswer has no word in the table, so it goes out as RAISED.
QByteArray AnswerWord(HandOver answer)
{
    for (const auto& [value, word] : kAnswers)
        if (value == answer)
            return word;
    return "RAISED";
}

// An empty line (a server that closed without answering) or any unknown word gives NoAnswer.
HandOver AnswerOf(const QByteArray& word)
{
    for (const auto& [value, name] : kAnswers)
        if (word == name)
            return value;
    return HandOver::NoAnswer;
}

// A request is a short line; anything longer is not one of ours.
constexpr qint64 kLongestRequest = 64 * 1024;

}  // namespace

std::filesystem::path InstanceSocketFile()
{
    const platform::PrivateFolder temp = platform::PrivateTempFolder();
    if (!temp)
        return {};
    return temp.path / "Quorvel.socket";
}

InstanceServer::InstanceServer(IInstanceTarget& target) : m_target(target) {}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const std::filesystem::path& socket)
{
    if (socket.empty())
        return false;
    // Listen may be called again; the old server is deleted before a new one is made.
    delete m_server;
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = QString::fromStdString(socket.string());
    // Removes a socket file left by an earlier copy so that listen can succeed; only the lock
    // holder gets here.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] { OnConnection(); });
    return true;
}

void InstanceServer::OnConnection()
{
    // One newConnection signal may stand for several clients, so all pending connections are
    // taken.
    while (QLocalSocket* client = m_server->nextPendingConnection()) {
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, client, [this, client] {
            // A request may arrive in pieces, so nothing is read before the newline comes; a
            // client that sends more than 64 KiB without one is dropped.
            if (!client->canReadLine()) {
                if (client->bytesAvailable() > kLongestRequest)
                    client->abort();
                return;
            }
            // trimmed drops the newline and any carriage return, so "RAISE\r\n" still matches.
            const QByteArray line = client->readLine(kLongestRequest).trimmed();
            QString file;
            if (line.startsWith("OPEN "))
                file = QUrl::fromPercentEncoding(line.mid(5));
            else if (line != "RAISE")
                return client->abort();
            // An empty file means the request was RAISE.
            const HandOver answer = m_target.TakeSecondStart(file);
            client->write(AnswerWord(answer) + '\n');
            client->flush();
            client->disconnectFromServer();
        });
    }
}

HandOver HandToRunningInstance(const std::filesystem::path& socket, const QString& file, int timeoutMs)
{
    if (socket.empty())
        return HandOver::NoAnswer;
    QLocalSocket channel;
    channel.connectToServer(QString::fromStdString(socket.string()));
    if (!channel.waitForConnected(timeoutMs))
        return HandOver::NoAnswer;
    // The path is made absolute because the running copy has another working folder;
    // percent-encoding keeps spaces and newlines inside the single request line.
    const QByteArray request = file.isEmpty()
                                   ? QByteArray("RAISE\n")
                                   : "OPEN " + QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath()) + '\n';
    channel.write(request);
    if (!channel.waitForBytesWritten(timeoutMs))
        return HandOver::NoAnswer;
    // Each wait has its own timeoutMs, so an answer sent in pieces may take longer than timeoutMs
    // in total.
    while (!channel.canReadLine())
        if (!channel.waitForReadyRead(timeoutMs))
            return HandOver::NoAnswer;
    // readLine(64) reads at most 63 bytes, which is enough for any answer word.
    return AnswerOf(channel.readLine(64).trimmed());
}

}  // namespace app
