#pragma once

#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

using TNotifyEvent = std::function<void(QObject *sender)>;

// "Arial" is served by Liberation Sans, metric-compatible, on every machine.
QFont ArialFont(int pixelHeight, bool bold);
// The class library's "System" font: one fixed sans-serif face, 13 pixels.
QFont SystemFont();
// The no-drop pointer: a slashed circle whose hot spot is its upper left
// corner, unlike the desktop's forbidden pointer, which points at its centre.
QCursor NoDropCursor();
// Whether a click on the middle of the control would reach it: shown and
// enabled, not covered by another control, its window not waiting for another.
bool ReachableByClick(const QWidget *control);

// A picture control. A null picture shows nothing and prints nothing.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget *parent);
    TNotifyEvent OnClick;
    // A click from the keyboard or a screen reader: as a mouse click on the
    // middle of the picture would be, so nothing where it cannot be reached.
    void Click();

    QImage Picture() const { return m_picture; }
    void SetPicture(const QImage &picture);
    void SetCenter(bool center);
    // Follows its parent's client area.
    void SetAlignClient(bool on);
    bool AlignClient() const { return m_alignClient; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateOpaque();

    QImage m_picture;
    mutable QPixmap m_pixmap; // made at the first paint, not before the window shows
    bool m_center = false;
    bool m_alignClient = false;
    int m_tag = 0;
};

// A text label; a click on it is a click event like a button's.
class TLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLabel(QWidget *parent);
    TNotifyEvent OnClick;
    // As TImage::Click.
    void Click();
    // The caption as set; a line feed, a carriage return or a pair of them
    // breaks the line once when drawn, as the old labels did.
    void SetCaption(const QString &caption);
    QString Caption() const { return m_caption; }
    void SetTransparent(bool on);
    void SetColor(const QColor &color);
    void SetFontColor(const QColor &color);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_caption;
};

// A panel with a bevelled edge.
class TPanel : public QWidget {
    Q_OBJECT

public:
    enum Bevel { bvNone, bvLowered, bvRaised };
    explicit TPanel(QWidget *parent);
    void SetColor(const QColor &color);
    void SetBevelOuter(Bevel bevel) { m_outer = bevel; update(); }
    void SetBevelWidth(int width) { m_bevelWidth = width; update(); }
    void SetBorderWidth(int width) { m_borderWidth = width; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color{192, 192, 192};
    Bevel m_outer = bvRaised;
    int m_bevelWidth = 1;
    int m_borderWidth = 0;
};

enum TScrollStyle { ssNone, ssVertical };
enum TBorderStyle { bsNoBorder, bsSingle };

// A read-only, word-wrapping text box whose text is a list of lines.
class TMemo : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TMemo(QWidget *parent);

    // The lines, each heading, paragraph or empty line one entry.
    QStringList Lines() const { return m_lines; }
    int LineCount() const { return static_cast<int>(m_lines.size()); }
    void Add(const QString &line);
    void Insert(int index, const QString &line);
    void Delete(int index);
    void Clear();
    QString Text() const;

    void SetScrollBars(TScrollStyle style);
    TScrollStyle ScrollBars() const { return m_scroll; }
    void SetBorderStyle(TBorderStyle style);
    TBorderStyle BorderStyle() const { return m_border; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // Where the caret stands, as a character offset in the text.
    int CaretPosition() const { return textCursor().position(); }

private:
    void SetCaretAt(int position);
    int OffsetOfLine(int index) const;

    QStringList m_lines;
    TScrollStyle m_scroll = ssVertical;
    TBorderStyle m_border = bsSingle;
    int m_tag = 0;
};

// A timer whose ticks run inside the handler guard.
class TTimer : public QObject {
    Q_OBJECT

public:
    explicit TTimer(QObject *parent);
    TNotifyEvent OnTimer;
    bool Enabled() const { return m_timer.isActive(); }
    void SetEnabled(bool on);
    int Interval() const { return m_timer.interval(); }
    void SetInterval(int ms) { m_timer.setInterval(ms); }

    // Test seam: while set, no timer can be started, as when the window
    // system has none left.
    static void SetTimersExhausted(bool exhausted);

private:
    QTimer m_timer;
};
