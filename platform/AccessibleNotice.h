#pragma once

#include <QAccessible>
#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QWindow>

// What a window tells a screen reader without moving the keyboard focus,
// said once the handler that told it is done. Since Qt 6.8 that is an
// announcement, which AT-SPI carries with its text. Qt 6.4 has none, and the
// name changes it sends carry no name: there the text is a notification that
// shows (Orca 43 speaks one as it shows, reading its name anew; a reader that
// caches names would say the first text again, which the announcement
// avoids). A top-level object of the program, not a child of the window, so
// that the reader says the text alone rather than the window's title and
// captions before it, and so that nothing reviewing a window finds it.
// Header only: the help viewer tells its news this way too.
class AccessibleNotice : public QAccessibleInterface {
public:
    static AccessibleNotice &instance()
    {
        // Asked of the accessibility cache each time, which owns it and may
        // have deleted it (as it does all it holds when it goes).
        static QAccessible::Id id = 0;
        auto *notice = id ? dynamic_cast<AccessibleNotice *>(QAccessible::accessibleInterface(id)) : nullptr;
        if (!notice) {
            notice = new AccessibleNotice;
            id = QAccessible::registerAccessibleInterface(notice);
        }
        return *notice;
    }

    void add(const QWidget *window, const QString &text)
    {
        if (!QAccessible::isActive())
            return;
        if (!m_pending.isEmpty() && m_window != window)
            flush();
        m_window = const_cast<QWidget *>(window);
        m_pending << text;
        if (m_pending.size() == 1)
            QTimer::singleShot(0, qApp, [] { instance().flush(); });
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_text = m_pending.join(QLatin1Char(' '));
        m_pending.clear();
        if (!m_window || !QAccessible::isActive())
            return;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QAccessibleAnnouncementEvent said(this, m_text);
        QAccessible::updateAccessibility(&said);
#else
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
#endif
    }

    bool isValid() const override { return true; }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_window ? m_window->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? m_text : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !m_window || !m_window->isVisible();
        return s;
    }

private:
    AccessibleNotice() = default;
    QPointer<QWidget> m_window;
    QStringList m_pending;
    QString m_text;
};
