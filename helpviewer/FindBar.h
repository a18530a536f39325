#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QTextBrowser;
class QToolButton;

namespace omenwick::help {

// Find in the page shown: every hit marked, the current one selected and
// scrolled to, "2 of 5" beside the field.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QTextBrowser *browser, QWidget *parent = nullptr);

    // Shows the bar with its text selected, ready to type over.
    void open();
    void close();
    // The next or previous hit, from the current one; wraps at the ends.
    void findNext();
    void findPrevious();
    // Marks the hits of a page just loaded, without moving to one.
    void markPage();

    QLineEdit *field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    enum class Move { Here, Next, Previous, None };
    void find(Move move);

    QTextBrowser *m_browser;
    QLineEdit *m_field;
    QToolButton *m_previous;
    QToolButton *m_next;
    QLabel *m_status;
};

} // namespace omenwick::help
