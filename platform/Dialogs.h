#pragma once

#include "platform/Controls.h"
#include "platform/Forms.h"

#include <QList>
#include <QString>

class QWidget;

enum TMsgDlgType { mtInformation, mtError };
enum TMsgDlgBtn { mbOK = 1 };

// A message box as the old window system drew one: silver, the icon at the
// left, the text beside it in the System font, one button centred below.
// Wide enough for its text and for its title in a window manager's title
// bar, tall enough for its text. Enter, Esc and a close request all press
// the button; F1 asks for the box's help context, if it has one.
class TMessageForm : public TForm {
    Q_OBJECT

public:
    TMessageForm(const QString &caption, const QString &text, const QString &icon, const QString &button);

    TImage *Image;
    TLabel *Message;
    TColorBtn *OKBtn;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

// The standard message dialog: the kind's title and icon, the text beside it,
// the OK button alone, centred on the screen; F1 asks for the given help
// context.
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
