#pragma once

#include "platform/Controls.h"

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

enum TMsgDlgType { mtInformation, mtError };
enum TMsgDlgBtn { mbOK = 1 };

// The platform's message box as the old one looked: its buttons centred
// below the text, the box centred on the screen rather than on a window.
class TMessageBox : public QMessageBox {
    Q_OBJECT

public:
    TMessageBox(Icon icon, const QString &title, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
};

// The standard message dialog: the kind's title and icon, the text beside it,
// the OK button alone (Enter and Esc press it), centred on the screen; F1 asks
// for the given help context.
int MessageDlg(const QString &text, TMsgDlgType type, int buttons, int helpContext);

class TMenuItem : public QObject {
    Q_OBJECT

public:
    explicit TMenuItem(QObject *parent);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }
    TNotifyEvent OnClick;

private:
    QString m_caption;
};

// A popup menu that opens with its top-left corner at a screen point; either
// mouse button chooses an item, whose handler runs once the menu has closed.
class TPopupMenu : public QObject {
    Q_OBJECT

public:
    explicit TPopupMenu(QObject *parent);
    void Add(TMenuItem *item) { m_items.append(item); }
    QList<TMenuItem *> Items() const { return m_items; }
    void Popup(int x, int y);

private:
    QList<TMenuItem *> m_items;
};
