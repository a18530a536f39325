/*
 * Finds text in the topic a QTextBrowser shows and marks each hit. Typing, Return, the buttons,
 * open() and markPage() all end in find(), which searches the whole document afresh, picks a hit
 * for the move asked, then updates the browser, the count and the field's colour. No hit list is
 * kept between calls: the browser's own text cursor is the one record of which hit is current, so
 * each search starts from it.
 */
#include "helpviewer/FindBar.h"

#include "helpviewer/Glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

namespace omenwick::help {

FindBar::FindBar(QTextBrowser *browser, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
{
    setObjectName(QStringLiteral("FindBar"));
    setAutoFillBackground(true);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 6, 4);
    row->setSpacing(4);
    auto *label = new QLabel(QStringLiteral("Find:"), this);
    label->setTextFormat(Qt::PlainText);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("FindText"));
    m_field->setPlaceholderText(QStringLiteral("Find in this topic"));
    m_field->setAccessibleName(QStringLiteral("Find in this topic"));
    m_field->setClearButtonEnabled(true);
    // The clear button's action exists only once the button is enabled, so the naming follows
    // that.
    nameClearButton(m_field);
    m_field->setMinimumWidth(160);
    m_field->setMaximumWidth(260);
    label->setBuddy(m_field);
    m_previous = glyphButton(this, Glyph::Up, QStringLiteral("FindPrevious"), QStringLiteral("Previous match (Shift+F3)"));
    m_next = glyphButton(this, Glyph::Down, QStringLiteral("FindNext"), QStringLiteral("Next match (F3)"));
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("FindStatus"));
    m_status->setTextFormat(Qt::PlainText);
    auto *closeButton = glyphButton(this, Glyph::Close, QStringLiteral("FindClose"), QStringLiteral("Close the find bar (Esc)"));

    row->addWidget(label);
    row->addSpacing(2);
    row->addWidget(m_field, 1);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    row->addSpacing(6);
    row->addWidget(m_status);
    row->addStretch(1);
    row->addWidget(closeButton);

    connect(m_field, &QLineEdit::textChanged, this, [this] { find(Move::Here); });
    connect(m_field, &QLineEdit::returnPressed, this, &FindBar::findNext);
    // The shortcut takes Shift+Return before the field sees it, so returnPressed does not also
    // fire and step forward. Its widget context limits it to the time the field has the focus.
    auto *back = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Return), m_field, nullptr, nullptr, Qt::WidgetShortcut);
    connect(back, &QShortcut::activated, this, &FindBar::findPrevious);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(closeButton, &QToolButton::clicked, this, &FindBar::close);
    setTabOrder(m_field, m_previous);
    setTabOrder(m_previous, m_next);
    setTabOrder(m_next, closeButton);
    // Hidden explicitly, so that the first open() sees isHidden() as true and runs a search.
    hide();
}

// A line above the bar parts it from the page.
void FindBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, width(), 0);
}

// The old text stays in the field after close() but its marks do not, so a reopened bar must
// search again. A bar already open just gets the focus back.
void FindBar::open()
{
    const bool wasHidden = isHidden();
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
    if (wasHidden)
        find(Move::Here);
}

void FindBar::close()
{
    hide();
    m_browser->setExtraSelections({});
    QTextCursor at = m_browser->textCursor();
    // Clearing the selection leaves the cursor at the end of the last hit, and a later search goes
    // on from there.
    at.clearSelection();
    m_browser->setTextCursor(at);
    m_browser->setFocus(Qt::OtherFocusReason);
}

void FindBar::findNext()
{
    if (isHidden())
        open();
    find(Move::Next);
}

void FindBar::findPrevious()
{
    if (isHidden())
        open();
    find(Move::Previous);
}

void FindBar::markPage()
{
    if (isHidden())
        m_browser->setExtraSelections({});
    else
        find(Move::None);
}

void FindBar::find(Move move)
{
    const QString text = m_field->text();
    QTextDocument *doc = m_browser->document();
    QList<QTextCursor> hits;
    // Each search resumes at the end of the previous hit, so hits do not overlap: "aa" in "aaaa"
    // gives two. Case is ignored, as no flag asks for it.
    if (!text.isEmpty())
        for (QTextCursor c = doc->find(text, 0); !c.isNull(); c = doc->find(text, c))
            hits << c;

    QTextCursor at = m_browser->textCursor();
    QTextCursor hit;
    if (!hits.isEmpty()) {
        switch (move) {
        // Searching from the start of the selection lets a hit grow while the user types: with
        // "ca" selected at 40, adding "r" looks from 40 again and keeps "car" there. Passing the
        // cursor itself would start at 42.
        case Move::Here: {
            QTextCursor from(doc);
            from.setPosition(at.selectionStart());
            hit = doc->find(text, from);
            break;
        }
        case Move::Next:
            hit = doc->find(text, at);
            break;
        case Move::Previous:
            // A backward search starts before the current selection. Running off the top wraps to
            // the last hit here, as the shared fallback below goes to the first.
            hit = doc->find(text, at, QTextDocument::FindBackward);
            if (hit.isNull())
                hit = hits.last();
            break;
        case Move::None:
            // The page was shown again: the hit selected before stays current.
            for (const QTextCursor &c : hits)
                if (c.selectionStart() == at.selectionStart() && c.selectionEnd() == at.selectionEnd())
                    hit = c;
            break;
        }
        if (hit.isNull() && move != Move::None)
            hit = hits.first();
    }
    // textCursor() returned a copy, so nothing moves until it is set back. When typing leaves no
    // hit, the stale selection is dropped.
    if (!hit.isNull() && move != Move::None) {
        m_browser->setTextCursor(hit);
        m_browser->ensureCursorVisible();
    } else if (move == Move::Here && at.hasSelection()) {
        at.clearSelection();
        m_browser->setTextCursor(at);
    }

    QTextCharFormat marked;
    marked.setBackground(QColor(255, 225, 110));
    marked.setForeground(QColor(0x20, 0x20, 0x20));
    QList<QTextEdit::ExtraSelection> marks;
    // Stays -1 when no hit is selected, as after loading a new page; the status then reads "5
    // matches" instead of "2 of 5".
    int current = -1;
    for (int i = 0; i < hits.size(); ++i) {
        if (!hit.isNull() && hits[i].selectionStart() == hit.selectionStart())
            current = i;
        else
            marks.append({hits[i], marked});
    }
    // This replaces the former marks, so an empty list removes them. The current hit is left out
    // because the browser's own selection shows it.
    m_browser->setExtraSelections(marks);

    if (text.isEmpty())
        m_status->clear();
    else if (hits.isEmpty())
        m_status->setText(QStringLiteral("No match"));
    else if (current >= 0)
        m_status->setText(QStringLiteral("%1 of %2").arg(current + 1).arg(hits.size()));
    else
        m_status->setText(hits.size() == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(hits.size()));
    // The field turns pink when nothing matches, as in a web browser.
    QPalette tint = palette();
    if (!text.isEmpty() && hits.isEmpty())
        tint.setColor(QPalette::Base, QColor(253, 226, 232));
    // The tint starts from the bar's own palette at each search, so the pink goes as soon as
    // something matches.
    m_field->setPalette(tint);
}

} // namespace omenwick::help
