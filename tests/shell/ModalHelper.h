#pragma once

#include <QApplication>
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
