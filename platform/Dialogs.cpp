#include "platform/Dialogs.h"

#include "platform/Application.h"
#include "platform/Forms.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

TMessageBox::TMessageBox(Icon icon, const QString &title, const QString &text)
    : QMessageBox(icon, title, text)
{
    if (auto *buttons = findChild<QDialogButtonBox *>())
        buttons->setCenterButtons(true);
}

void TMessageBox::showEvent(QShowEvent *event)
{
    QMessageBox::showEvent(event);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    move(screen.x() + (screen.width() - width()) / 2, screen.y() + (screen.height() - height()) / 2);
}

int MessageDlg(const QString &text, TMsgDlgType type, int buttons, int helpContext)
{
    Q_UNUSED(buttons)
    const bool info = type == mtInformation;
    TMessageBox box(info ? QMessageBox::Information : QMessageBox::Critical,
                    info ? QStringLiteral("Information") : QStringLiteral("Error"), text);
    box.setObjectName(QStringLiteral("MessageDlg"));
    QPushButton *ok = box.addButton(QStringLiteral("&OK"), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.setProperty("omenwickHelpContext", helpContext);
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), &box);
    QObject::connect(help, &QShortcut::activated, &box,
                     [helpContext] { Guarded([&] { Application->HelpContext(helpContext); }); });
    box.exec();
    return mrOk;
}

TMenuItem::TMenuItem(QObject *parent)
    : QObject(parent)
{
}

TPopupMenu::TPopupMenu(QObject *parent)
    : QObject(parent)
{
}

void TPopupMenu::Popup(int x, int y)
{
    QMenu menu;
    menu.setObjectName(objectName());
    QHash<QAction *, TMenuItem *> items;
    for (TMenuItem *item : std::as_const(m_items)) {
        QAction *action = menu.addAction(item->Caption());
        action->setObjectName(item->objectName());
        items.insert(action, item);
    }
    QAction *chosen = menu.exec(QPoint(x, y));
    if (TMenuItem *item = items.value(chosen); item && item->OnClick)
        item->OnClick(item);
}
