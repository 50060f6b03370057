// The request protocol: one line "<verb> <id> <argument>" answered by one line "<reply>".
#include "windowrequest.h"

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// Carries window requests between processes over a local socket, one request per connection.
// SendWindowRequest writes a line and blocks until a reply or a timeout, while TWindowServer works
// from Qt signals, so its process must be running an event loop to answer. There TakeConnection
// hooks up each socket, and ParseRequest turns the line into a TWindowRequest for the handler,
// whose number goes back as the reply. Both ends take the verb spelling from VerbName, so the two
// directions cannot drift apart.
constexpr int ConnectTimeoutMs = 1000;
constexpr int ReplyTimeoutMs = 3000;
// The longest valid request, "iconic 4294967295 -2147483648" with its newline, takes 30 bytes and
// so fits.
constexpr qint64 MaxLine = 64;

QByteArray VerbName(TWindowVerb verb) {
  switch (verb) {
    case TWindowVerb::Iconic: return "iconic";
    case TWindowVerb::Show: return "show";
    case TWindowVerb::ToTop: return "top";
  }
  return "";
}

bool ParseVerb(const QByteArray& name, TWindowVerb& verb) {
  for (TWindowVerb candidate : {TWindowVerb::Iconic, TWindowVerb::Show, TWindowVerb::ToTop}) {
    if (name == VerbName(candidate)) {
      verb = candidate;
      return true;
    }
  }
  return false;
}

// Splits on single spaces, so a doubled space gives an empty fourth word and the line is refused.
// On false, request may be partly filled.
bool ParseRequest(const QByteArray& line, TWindowRequest& request) {
  const QList<QByteArray> words = line.trimmed().split(' ');
  if (words.size() != 3 || !ParseVerb(words[0], request.Verb))
    return false;
  bool idOk = false;
  bool argumentOk = false;
  const qulonglong id = words[1].toULongLong(&idOk);
  request.Argument = words[2].toInt(&argumentOk);
  // The id is read as 64 bits so that 4294967296 is refused here instead of being cut to 0 by the
  // cast.
  if (!idOk || !argumentOk || id > UINT32_MAX)
    return false;
  request.Id = static_cast<uint32_t>(id);
  return true;
}

}  // namespace

TWindowServer::TWindowServer(THandler handler) : Handler(std::move(handler)) {}

TWindowServer::~TWindowServer() = default;

bool TWindowServer::Listen(const std::string& path) {
  Server = std::make_unique<QLocalServer>();
  Server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(path);
  // A leftover socket file would make listen fail because the address is in use.
  QLocalServer::removeServer(name);
  if (!Server->listen(name)) {
    Server.reset();
    SocketPath.clear();
    return false;
  }
  SocketPath = path;
  QObject::connect(Server.get(), &QLocalServer::newConnection, Server.get(),
                   [this] { TakeConnection(); });
  return true;
}

void TWindowServer::TakeConnection() {
  while (QLocalSocket* socket = Server->nextPendingConnection()) {
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      // readyRead may come with only part of a line; the rest brings another signal. A peer that
      // sends over 64 bytes without a newline is cut off.
      if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MaxLine)
          socket->abort();
        return;
      }
      TWindowRequest request;
      const int reply = ParseRequest(socket->readLine(MaxLine), request) ? Handler(request) : -1;
      socket->write(QByteArray::number(reply) + "\n");
      socket->flush();
      // Closing waits for unsent bytes, and the disconnected signal then deletes the socket.
      socket->disconnectFromServer();
    });
  }
}

int SendWindowRequest(const std::string& socketPath, const TWindowRequest& request) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketPath));
  if (!socket.waitForConnected(ConnectTimeoutMs))
    return -1;
  const QByteArray line = VerbName(request.Verb) + " " + QByteArray::number(request.Id) + " " +
                          QByteArray::number(request.Argument) + "\n";
  socket.write(line);
  if (!socket.waitForBytesWritten(ConnectTimeoutMs))
    return -1;
  while (!socket.canReadLine()) {
    // The timeout covers one wait, so a reply arriving in pieces gets a fresh 3000 ms for each.
    if (!socket.waitForReadyRead(ReplyTimeoutMs))
      return -1;
    if (socket.bytesAvailable() > MaxLine)
      return -1;
  }
  bool ok = false;
  const int reply = socket.readLine(MaxLine).trimmed().toInt(&ok);
  return ok ? reply : -1;
}
