#pragma once

#include "platform/Dialogs.h"
#include "platform/NewBtn.h"

#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

// Runs an action on the next modal window once it is up, so that the modal
// run the test starts next can end. Keep the result for the test's length:
// the watch ends with it, and cannot leak into a later test.
[[nodiscard]] inline std::unique_ptr<QTimer> whenModal(std::function<void(QWidget *)> action,
                                                       QWidget *notThis = nullptr)
{
    auto poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    QTimer *p = poll.get();
    QObject::connect(p, &QTimer::timeout, p, [p, action, notThis] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == notThis || !modal->isVisible())
            return;
        p->stop();
        action(modal);
    });
    poll->start();
    return poll;
}

// What a message box showed, read while it was up.
struct BoxSeen {
    QString name, title, text;
    QImage icon;
    QStringList buttons; // caption of each, after its object name when asked for
    void read(const TMessageForm *box, bool withNames = false)
    {
        name = box->objectName();
        title = box->Caption();
        text = box->Message->text();
        icon = box->Image->Picture();
        for (const TColorBtn *b : box->findChildren<TColorBtn *>())
            buttons << (withNames ? b->objectName() + QLatin1Char(' ') + b->Caption() : b->Caption());
    }
};

// Runs an action on the next message box; any other modal window that comes
// up first is closed, so a test waiting for a box never hangs on it.
[[nodiscard]] inline std::unique_ptr<QTimer> whenMessageBox(std::function<void(TMessageForm *)> action)
{
    return whenModal([action = std::move(action)](QWidget *modal) {
        if (auto *box = qobject_cast<TMessageForm *>(modal))
            action(box);
        else
            modal->close();
    });
}
