/*
 * Gives a screen reader the help page as a text document whose headings and links are its
 * children. PageAccessible answers for the browser widget and builds the item list from the laid
 * out document. Each PageItem holds only an index and a generation number, and asks the page again
 * on every call. The queries on children go through refresh(), which rebuilds the list when the
 * document or its revision has changed, so an item from an earlier page finds its generation
 * outdated and answers as invalid. Offsets are document positions throughout, and rectangles are
 * handed out in screen coordinates.
 */
#include "helpviewer/PageAccessible.h"

#include "helpviewer/HelpWindow.h"
#include "platform/AccessibleNotice.h"

#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>

namespace omenwick::help {

namespace {

// One heading or link of the page. It holds no object of its own: it asks
// the page's interface for where it is and what it says.
class PageItem : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // The index counts into the page's item list as it stood at this generation; neither is
    // updated later, so an item serves one layout of the page and is then replaced.
    PageItem(QTextBrowser *browser, int index, int generation)
        : m_browser(browser)
        , m_index(index)
        , m_generation(generation)
    {
    }

    PageAccessible *page() const
    {
        // The static cast relies on factory() having supplied the interface of this browser. The
        // query hands back the registered interface, so asking repeatedly creates no second page
        // object.
        return m_browser ? static_cast<PageAccessible *>(QAccessible::queryAccessibleInterface(m_browser.data()))
                         : nullptr;
    }
    std::optional<PageAccessible::Item> item() const
    {
        const PageAccessible *p = page();
        if (!p)
            return std::nullopt;
        // Must come before the generation is read: items() runs refresh(), which may raise it. For
        // example, item 2 of generation 1 still has an index in range when the new page has five
        // items, but the generation is now 2 and the item is gone.
        const auto items = p->items();
        // An item of a page no longer shown is gone.
        if (m_index >= items.size() || p->generation() != m_generation)
            return std::nullopt;
        return items[m_index];
    }

    bool isValid() const override { return m_browser && item().has_value(); }
    // With no object behind it, Qt can neither create this interface on demand nor drop it along
    // with a widget; PageAccessible registers and deletes it by id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_browser ? m_browser->window()->windowHandle() : nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return page(); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const auto it = item();
        return it && t == QAccessible::Name ? it->text : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto it = item();
        // page() needs no null check here, since item() has a value only when the page was found.
        return it ? page()->rectOf(it->start, it->end) : QRect();
    }
    QAccessible::Role role() const override
    {
        const auto it = item();
        return it ? it->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const auto it = item();
        if (!it)
            return s;
        s.readOnly = true;
        // In screen coordinates, because rect() gives the item's place on the screen.
        const QRect shown(m_browser->viewport()->mapToGlobal(QPoint(0, 0)), m_browser->viewport()->size());
        s.offscreen = !shown.intersects(rect());
        s.invisible = !m_browser->isVisible();
        if (it->role == QAccessible::Link) {
            s.focusable = true;
            s.linked = true;
            const QTextCursor at = m_browser->textCursor();
            // The text browser marks the link reached by Tab by selecting it, so focus is read
            // from the selection. A link at 40 to 46 is focused when exactly 40 to 46 is selected;
            // a selection of 40 to 44 does not count.
            s.focused = m_browser->hasFocus() && at.selectionStart() == it->start && at.selectionEnd() == it->end;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Headings offer no actions. The cast is needed because the result is an untyped pointer
        // and the action interface is a second base class, at an address of its own.
        return type == QAccessible::ActionInterface && role() == QAccessible::Link
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        const auto it = item();
        if (!it || it->role != QAccessible::Link)
            return;
        if (name == pressAction()) {
            // The browser's own click signal, so a press from the reader takes the same path as a
            // click with the mouse.
            emit m_browser->anchorClicked(QUrl(it->href));
        } else if (name == setFocusAction()) {
            // Selects exactly the link's range, which is the condition state() tests for a focused
            // link.
            QTextCursor at(m_browser->document());
            at.setPosition(it->start);
            at.setPosition(it->end, QTextCursor::KeepAnchor);
            m_browser->setTextCursor(at);
            m_browser->setFocus(Qt::OtherFocusReason);
        }
    }

private:
    QPointer<QTextBrowser> m_browser;
    int m_index;
    int m_generation;
};

} // namespace

PageAccessible::PageAccessible(HelpBrowser *browser)
    : QAccessibleWidget(browser, QAccessible::Document)
{
}

// Deletes the items of the current list only. Those of earlier pages have left m_ids, and the
// deferred call in refresh() deletes them.
PageAccessible::~PageAccessible()
{
    for (const QAccessible::Id id : std::as_const(m_ids))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *PageAccessible::factory(const QString &className, QObject *object)
{
    // Qt asks with the name of the object's class and then of its base classes; only the object's
    // own class name is answered. Qt takes ownership of the interface returned.
    auto *browser = qobject_cast<HelpBrowser *>(object);
    if (!browser || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    return new PageAccessible(browser);
}

void PageAccessible::announceFocusedLink(QTextBrowser *browser)
{
    if (!QAccessible::isActive() || !browser->hasFocus())
        return;
    auto *page = dynamic_cast<PageAccessible *>(QAccessible::queryAccessibleInterface(browser));
    if (!page)
        return;
    // focusChild() falls back to the widget's answer when no link is focused, so the page itself
    // is ruled out before a link is announced.
    if (QAccessibleInterface *link = page->focusChild(); link && link != page) {
        QAccessibleEvent focus(link, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void PageAccessible::announceNewPage(QTextBrowser *browser, const QString &title)
{
    // Qt 6.4 sends the reorder event with a malformed signature, which the
    // reader drops; the page's headings and links are read afresh when asked
    // for (refresh). The first page comes with its window, which says it.
    if (QAccessible::isActive() && browser->isActiveWindow())
        AccessibleNotice::instance().add(browser, title);
}

void PageAccessible::readFromTop(QTextBrowser *browser)
{
    if (!QAccessible::isActive() || !browser->hasFocus())
        return;
    // After the page is laid out and the notice is out, when the reader asks
    // the page afresh.
    QTimer::singleShot(0, browser, [page = QPointer<QTextBrowser>(browser)] {
        if (!page || !page->hasFocus())
            return;
        QTextCursor top = page->textCursor();
        // Moves the anchor too, which drops the selection: no link counts as focused when the
        // reader then asks the page.
        top.movePosition(QTextCursor::Start);
        page->setTextCursor(top);
        // The focus told anew: a reader that still stands on the old page's
        // link moves to the page; a caret event alone leaves it there.
        QAccessibleEvent focus(page, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
        QAccessibleTextCursorEvent caret(page, 0);
        QAccessible::updateAccessibility(&caret);
    });
}

HelpBrowser *PageAccessible::browser() const
{
    return static_cast<HelpBrowser *>(widget());
}

namespace {

// What a reader hears: a picture, never loaded, leaves only its placeholder.
QString spoken(QString text)
{
    // Placeholders go first, so the spaces on both sides of a picture collapse into one. A text
    // that was only a picture becomes empty, which refresh() tests for.
    text.remove(QChar::ObjectReplacementCharacter);
    return text.simplified();
}

} // namespace

// Read again from the document whenever a new page was laid out.
void PageAccessible::refresh() const
{
    const QTextDocument *doc = browser()->document();
    // Both are compared, since another document can have the same revision number. When nothing
    // changed this returns at once, so every query can afford to call it.
    if (doc == m_document && doc->revision() == m_revision)
        return;
    m_document = doc;
    m_revision = doc->revision();
    ++m_generation;
    // Not at once: this may run inside a call on one of them, a reader asking
    // the link it knew for its state.
    QList<std::pair<QAccessible::Id, QAccessibleInterface *>> stale;
    // The pointer is kept with the id because an id may be freed and given to another interface
    // before the deferred call runs; only a matching pair is deleted.
    for (const QAccessible::Id id : std::as_const(m_ids))
        stale.append({id, QAccessible::accessibleInterface(id)});
    // Tied to the application and capturing no page, so the old items are deleted even if this
    // page is destroyed first.
    QTimer::singleShot(0, qApp, [stale] {
        for (const auto &[id, item] : stale)
            if (QAccessible::accessibleInterface(id) == item)
                QAccessible::deleteAccessibleInterface(id);
    });
    m_ids.clear();
    m_items.clear();
    // Blocks in document order, table cells and list items included.
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        // A block's length counts its closing separator, which the heading's range leaves out:
        // "Keys" at position 10 has length 5 and runs from 10 to 14.
        if (const int level = block.blockFormat().headingLevel(); level > 0) {
            // A heading with nothing to read (a picture only) is no heading to a reader.
            if (const QString text = spoken(block.text()); !text.isEmpty())
                m_items.append({QAccessible::Heading, block.position(), block.position() + block.length() - 1, text,
                                {}, level});
        }
        // Links inside a heading follow the heading.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment part = it.fragment();
            const QTextCharFormat format = part.charFormat();
            // An anchor without an address is only a jump target, not a link.
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            // A link whose text changes style is several fragments.
            if (!m_items.isEmpty() && m_items.last().role == QAccessible::Link
                && m_items.last().href == format.anchorHref() && m_items.last().end == part.position()) {
                // With "see " at 20 to 24 and a bold "F1" at 24 to 26, both with the same address,
                // the item becomes "see F1" at 20 to 26. Text between two links, or a block break,
                // leaves a gap in the positions and keeps them apart.
                m_items.last().end += part.length();
                m_items.last().text += part.text();
            } else {
                m_items.append({QAccessible::Link, part.position(), part.position() + part.length(), part.text(),
                                format.anchorHref()});
            }
        }
    }
    for (int i = 0; i < m_items.size(); ++i) {
        Item &item = m_items[i];
        if (item.role == QAccessible::Link) {
            // Cleaned only once the fragments are joined: trimming each alone would turn "see "
            // and "F1" into "seeF1".
            item.text = spoken(item.text);
            // A link drawn by a picture alone is named by the topic it leads to.
            if (item.text.isEmpty())
                item.text = browser()->linkTitle(QUrl(item.href));
            // A link out of the file has no topic title. The address is never empty here, so each
            // link ends up with a name.
            if (item.text.isEmpty())
                item.text = item.href;
        }
        // Registered in list order, so m_ids[i] always belongs to m_items[i] and i is also the
        // child's index.
        m_ids << QAccessible::registerAccessibleInterface(new PageItem(browser(), i, m_generation));
    }
}

QList<PageAccessible::Item> PageAccessible::items() const
{
    refresh();
    return m_items;
}

QRect PageAccessible::rectOf(int start, int end) const
{
    QTextCursor a(browser()->document()), b(browser()->document());
    a.setPosition(start);
    b.setPosition(end);
    // These are caret rectangles in viewport coordinates, so on one line their union stretches
    // from the start of the range to its end.
    QRect first = browser()->cursorRect(a), last = browser()->cursorRect(b);
    QRect r = first.united(last);
    if (last.top() > first.top()) {
        // Over more than one line: the whole width of the lines.
        r.setLeft(0);
        r.setRight(browser()->viewport()->width());
    }
    return QRect(browser()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int PageAccessible::childCount() const
{
    refresh();
    // Headings and links come first, then the widget's own children; child() and indexOfChild()
    // keep the same order.
    return int(m_ids.size()) + QAccessibleWidget::childCount();
}

QAccessibleInterface *PageAccessible::child(int index) const
{
    refresh();
    if (index < 0)
        return nullptr;
    if (index < m_ids.size())
        return QAccessible::accessibleInterface(m_ids[index]);
    // With 7 items, index 9 is the widget's own child 2.
    return QAccessibleWidget::child(index - int(m_ids.size()));
}

int PageAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    refresh();
    for (int i = 0; i < m_ids.size(); ++i)
        if (QAccessible::accessibleInterface(m_ids[i]) == child)
            return i;
    const int own = QAccessibleWidget::indexOfChild(child);
    return own < 0 ? -1 : own + int(m_ids.size());
}

// The link that Tab moved to has the focus, within the page.
QAccessibleInterface *PageAccessible::focusChild() const
{
    // childCount() refreshes the list before m_ids.size() is read, so the loop runs over the
    // current page. The widget's own children are left to the fallback.
    for (int i = 0; i < childCount() && i < m_ids.size(); ++i)
        if (QAccessibleInterface *c = child(i); c && c->state().focused)
            return c;
    return QAccessibleWidget::focusChild();
}

QAccessible::State PageAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

void *PageAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

void PageAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    const QTextCursor at = browser()->textCursor();
    // A text cursor holds one selection, so index 0 is the only one; without a selection both
    // offsets are 0.
    if (selectionIndex != 0 || !at.hasSelection()) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = at.selectionStart();
    *endOffset = at.selectionEnd();
}

int PageAccessible::selectionCount() const
{
    return browser()->textCursor().hasSelection() ? 1 : 0;
}

void PageAccessible::addSelection(int startOffset, int endOffset)
{
    // Replaces whatever was selected, as the cursor can hold only one range.
    setSelection(0, startOffset, endOffset);
}

void PageAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    QTextCursor at = browser()->textCursor();
    at.clearSelection();
    browser()->setTextCursor(at);
}

void PageAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const int last = characterCount();
    QTextCursor at(browser()->document());
    // The first position sets the anchor and the second the caret. Clamping keeps both inside the
    // document: on a page of 100 characters, -5 to 140 selects 0 to 100.
    at.setPosition(std::clamp(startOffset, 0, last));
    at.setPosition(std::clamp(endOffset, 0, last), QTextCursor::KeepAnchor);
    browser()->setTextCursor(at);
}

int PageAccessible::cursorPosition() const
{
    return browser()->textCursor().position();
}

void PageAccessible::setCursorPosition(int position)
{
    QTextCursor at(browser()->document());
    at.setPosition(std::clamp(position, 0, characterCount()));
    browser()->setTextCursor(at);
}

// One character per document position: block and frame breaks read as line
// breaks, as in toPlainText().
QString PageAccessible::text(int startOffset, int endOffset) const
{
    const QString all = browser()->document()->toPlainText();
    startOffset = std::clamp(startOffset, 0, int(all.size()));
    // Clamped from the start offset upward, so a reversed range such as 30 to 10 gives an empty
    // string and not a negative length.
    endOffset = std::clamp(endOffset, startOffset, int(all.size()));
    return all.mid(startOffset, endOffset - startOffset);
}

int PageAccessible::characterCount() const
{
    // Qt counts the separator that closes the last block, so an empty page has a count of 1 and
    // gives 0 here. The result is also the last valid caret position.
    return browser()->document()->characterCount() - 1;
}

QRect PageAccessible::characterRect(int offset) const
{
    QTextCursor at(browser()->document());
    at.setPosition(std::clamp(offset, 0, characterCount()));
    QRect r = browser()->cursorRect(at);
    at.movePosition(QTextCursor::NextCharacter);
    const QRect next = browser()->cursorRect(at);
    // The width reaches to the next caret position: 40 to 47 gives 7. Where that position is on
    // another line, not further right, or the same one at the end of the page, the width is 1.
    r.setWidth(next.top() == r.top() && next.left() > r.left() ? next.left() - r.left() : 1);
    return QRect(browser()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

int PageAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = browser()->viewport()->mapFromGlobal(point);
    // A point outside the viewport has no offset; inside, the nearest position is given, even
    // beside the text.
    if (!browser()->viewport()->rect().contains(local))
        return -1;
    return browser()->cursorForPosition(local).position();
}

void PageAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const QRect r = rectOf(startIndex, endIndex);
    const QPoint top = browser()->viewport()->mapFromGlobal(r.topLeft());
    const int height = browser()->viewport()->height();
    // Scrolls only when the range is not wholly in view, and puts its top a third of the way down.
    // In a viewport 600 high scrolled to 1000, a range 900 below the top gives 1000 + 900 - 200 =
    // 1700. A range taller than the viewport scrolls on each call.
    if (top.y() < 0 || top.y() + r.height() > height)
        browser()->verticalScrollBar()->setValue(browser()->verticalScrollBar()->value() + top.y() - height / 3);
}

// Weight and size, which is what tells a heading or a key from the text.
QString PageAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    const QTextDocument *doc = browser()->document();
    const QTextBlock block = doc->findBlock(offset);
    *startOffset = *endOffset = offset;
    if (!block.isValid())
        return {};
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment part = it.fragment();
        // A fragment is a run of one format, so its bounds tell the reader how far these
        // attributes hold. The separator at the end of a block lies in no fragment: it gets no
        // attributes and an empty range at the offset.
        if (offset >= part.position() && offset < part.position() + part.length()) {
            *startOffset = part.position();
            *endOffset = part.position() + part.length();
            const QFont font = part.charFormat().font();
            return QStringLiteral("font-family:%1;font-size:%2pt;font-weight:%3;")
                .arg(font.family())
                .arg(font.pointSizeF())
                .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
        }
    }
    return {};
}

} // namespace omenwick::help
