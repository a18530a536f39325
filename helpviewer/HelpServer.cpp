#include "helpviewer/HelpServer.h"

#include <QFile>
#include <QLocalSocket>
#include <QTimer>

namespace omenwick::help {

HelpServer::HelpServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    connect(&m_server, &QLocalServer::newConnection, this, &HelpServer::accept);
}

bool HelpServer::listen(const QString &name)
{
    // No socket options: with them Qt binds elsewhere and renames the socket
    // into place, silently taking the name from a viewer that already has it.
    if (!m_server.listen(name)) {
        if (m_server.serverError() != QAbstractSocket::AddressInUseError)
            return false;
        // In use: by a live viewer that started meanwhile, or left by a dead one.
        QLocalSocket probe;
        probe.connectToServer(name);
        if (probe.waitForConnected(250))
            return false;
        QLocalServer::removeServer(name);
        if (!m_server.listen(name))
            return false;
    }
    // Requests from this user only (the runtime folder is private already).
    QFile::setPermissions(m_server.fullServerName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void HelpServer::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that connects and says nothing must not stay forever.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxLine)
                    socket->abort();
                return;
            }
            const auto request = decode(socket->readLine(MaxLine + 1));
            socket->write(request ? encodeReply(m_handler(*request)) : QByteArray("error bad request\n"));
            socket->flush();
            socket->disconnectFromServer();
        });
    }
}

} // namespace omenwick::help
