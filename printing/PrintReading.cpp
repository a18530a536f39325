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

namespace {

// Disabling or hiding the focused button would hand the keys on to the
// reading text, which a screen reader then reads over what the print says:
// the keys are held by no control while the page goes, and go back where they
// were, which a screen reader takes for no move at all.
QPointer<QWidget> holdFocus(TForm *form)
{
    QWidget *focus = form->focusWidget();
    if (!focus || focus->window() != form)
        return nullptr;
    focus->clearFocus();
    return focus;
}

void giveBack(const QPointer<QWidget> &focus)
{
    if (focus && focus->isVisible() && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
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
    const QPointer<QWidget> focus = holdFocus(r.form);
    SetScreenCursor(crHourGlass);
    r.printBtn->setEnabled(false);
    r.cancelBtn->setEnabled(false);
    r.deck->hide();
    r.caption->hide();
    // The page's own layout: the text box without its border and 1000 high,
    // in a window 2000 high. Only the page is laid out so; on the screen the
    // window keeps its size and place, since a window manager would move a
    // window grown past the screen's bottom and the user would see it jump.
    // The window's height plays no part in the page; the text box's sets how
    // far down the text may run.
    r.printPage->SetPageBorder(r.m, bsNoBorder);
    r.printPage->SetPageHeight(r.form, 2000);
    r.printPage->SetPageHeight(r.m, 1000);

    const auto restore = qScopeGuard([&] {
        r.cancelBtn->setEnabled(true);
        r.printBtn->setEnabled(true);
        r.deck->show();
        r.caption->show();
        r.printPage->ClearPageLayout();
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
    const QPointer<QWidget> focus = holdFocus(form);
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
