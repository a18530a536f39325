#pragma once

#include <QAccessibleWidget>

class QTextBrowser;
class QTextDocument;

namespace omenwick::help {

class HelpBrowser;

// What a screen reader learns of a help page: its text, as Qt's own text
// browser gives it, and besides, the page's headings and links as objects of
// their own, so that a reader can list them and go from one to the next.
class PageAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageAccessible(HelpBrowser *browser);
    ~PageAccessible() override;

    // Tells a screen reader that the link Tab selected has the focus.
    static void announceFocusedLink(QTextBrowser *browser);

    // A new page was shown: a screen reader says its title.
    static void announceNewPage(QTextBrowser *browser, const QString &title);
    // A reader's focus and caret go to the new page's start: say-all and the
    // arrows read it from its top, not from the link that opened it.
    static void readFromTop(QTextBrowser *browser);

    // For the help browser's class: QAccessible::installFactory.
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *focusChild() const override;
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    using QAccessibleWidget::text;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    // The headings and links of the page now shown, in reading order.
    struct Item {
        QAccessible::Role role;
        int start, end;   // document positions
        QString text;
        QString href;     // links only
        // Headings only: 1 for the title, 2 for a section. Qt 6.4 sends no
        // object attributes over AT-SPI, so a reader cannot be told it yet.
        int level = 0;
    };
    QList<Item> items() const;
    QRect rectOf(int start, int end) const;
    HelpBrowser *browser() const;
    // Counts the pages read: an item knows the page it was made for.
    int generation() const
    {
        refresh();
        return m_generation;
    }

private:
    void refresh() const;

    mutable const QTextDocument *m_document = nullptr;
    mutable int m_revision = -1;
    mutable int m_generation = 0;
    mutable QList<Item> m_items;
    mutable QList<QAccessible::Id> m_ids;
};

} // namespace omenwick::help
