#pragma once

#include "helpviewer/HelpProtocol.h"

#include <QLocalServer>
#include <QObject>

#include <functional>

namespace omenwick::help {

// The running viewer's end of the socket: one request line in, one reply out.
class HelpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Reply(const Request &)>;
    explicit HelpServer(Handler handler, QObject *parent = nullptr);

    // Listens under the given name, for this user only. A socket left behind
    // by a viewer that died is taken over; false when a live viewer has it.
    bool listen(const QString &name);
    QString errorString() const { return m_server.errorString(); }

private:
    void accept();

    QLocalServer m_server;
    Handler m_handler;
};

} // namespace omenwick::help
