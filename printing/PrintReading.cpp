#include "printing/PrintReading.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/NewBtn.h"
#include "platform/Printer.h"
#include "platform/Printpag.h"
#include "shell/Globals.h"

#include <QApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollBar>

namespace {

// Disabling or hiding the focused button hands the keys on; they go back
// where they were.
QPointer<QWidget> focusIn(TForm *form)
{
    QWidget *focus = form->focusWidget();
    return focus && focus->window() == form ? focus : nullptr;
}

void giveBack(const QPointer<QWidget> &focus)
{
    if (focus && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
}

// A window manager may move a window that grows past the screen's bottom to
// keep it on the screen; the window goes back where it stood. Both moves are
// sent, so the last word is ours even if the manager has not yet answered.
void putBack(TForm *form, QPoint place)
{
    form->move(place + QPoint(0, 1));
    form->move(place);
}

// What a later word about the page calls it.
QString readingName(const TForm *form)
{
    if (form->objectName() == QLatin1String("CardForm"))
        return CardCount == 1 ? QStringLiteral("one-card reading") : QStringLiteral("three-card reading");
    if (form->objectName() == QLatin1String("dominoes"))
        return QStringLiteral("domino reading");
    return QStringLiteral("dice reading");
}

} // namespace

void PrintReadingPage(const PrintedReading &r)
{
    const QPointer<QWidget> focus = focusIn(r.form);
    SetScreenCursor(crHourGlass);
    r.printBtn->setEnabled(false);
    r.cancelBtn->setEnabled(false);
    r.deck->hide();
    r.caption->hide();
    // Stretching the box scrolls it to its top; the user's line comes back.
    const int firstLine = r.m->verticalScrollBar()->value();
    r.m->SetBorderStyle(bsNoBorder);
    const qint16 formHeight = qint16(r.form->Height());
    const qint16 memoHeight = qint16(r.m->height());
    const QPoint place = r.form->pos();
    // The window's height plays no part in the page; the text box's sets how
    // far down the text may run.
    r.form->SetHeight(2000);
    r.m->resize(r.m->width(), 1000);

    const auto restore = qScopeGuard([&] {
        r.cancelBtn->setEnabled(true);
        r.printBtn->setEnabled(true);
        r.deck->show();
        r.caption->show();
        r.m->SetBorderStyle(bsSingle);
        r.m->resize(r.m->width(), memoHeight);
        r.form->SetHeight(formHeight);
        putBack(r.form, place);
        r.m->verticalScrollBar()->setValue(firstLine);
        giveBack(focus);
        SetScreenCursor(crDefault);
    });
    const PrintedAs named(readingName(r.form));
    r.printPage->LeftOffset = 96;
    r.printPage->FormName = r.form;
    r.printPage->Print();
}

void PrintDiceReading(TForm *form, TPrintScale scale, TColorBtn *cancelBtn, TColorBtn *printBtn)
{
    SetScreenCursor(crHourGlass);
    const QPointer<QWidget> focus = focusIn(form);
    const auto restore = qScopeGuard([&] {
        cancelBtn->show();
        printBtn->show();
        giveBack(focus);
        SetScreenCursor(crDefault);
    });
    cancelBtn->hide();
    printBtn->hide();
    const PrintedAs named(readingName(form));
    PrintClientArea(form, JobNameFor(form), scale);
}
