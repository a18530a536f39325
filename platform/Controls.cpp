#include "platform/Controls.h"

#include "platform/Application.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

QFont ArialFont(int pixelHeight, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

QFont SystemFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QCursor NoDropCursor()
{
    // Built at the first call and shared by later ones. That call must come after the application
    // object exists, since a QPixmap needs it.
    static const QCursor cursor = [] {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        // Black ring and slash with a white rim, so it shows on any ground.
        const QRectF ring(3.5, 3.5, 17, 17);
        const QLineF slash(7.5, 7.5, 16.5, 16.5);
        // White goes first at width 6, then black at width 3 on top, which leaves a rim of 1.5
        // pixels on either side of each stroke. The other order would bury the black.
        for (const auto &[colour, width] : {std::pair{QColor(Qt::white), 6.0}, std::pair{QColor(Qt::black), 3.0}}) {
            p.setPen(QPen(colour, width, Qt::SolidLine, Qt::FlatCap));
            p.drawEllipse(ring);
            p.drawLine(slash);
        }
        // The painter must let go of the image before it is converted.
        p.end();
        return QCursor(QPixmap::fromImage(image), 0, 0);
    }();
    return cursor;
}

bool ReachableByClick(const QWidget *control)
{
    const QWidget *window = control->window();
    const QWidget *modal = QApplication::activeModalWidget();
    // A modal window other than the control's own takes the input, so the control counts as out of
    // reach while one is open.
    if (!control->isVisible() || !control->isEnabled() || (modal && modal != window))
        return false;
    // childAt gives the topmost child at that point, or null if there is none. The control's own
    // children count as the control; a sibling lying over its centre does not.
    const QWidget *hit = window->childAt(control->mapTo(window, control->rect().center()));
    return hit == control || control->isAncestorOf(hit);
}

namespace {
// A click from the keyboard or a screen reader, as a mouse click would be.
void ClickIfReachable(QWidget *control, const TNotifyEvent &onClick)
{
    if (onClick && ReachableByClick(control))
        Guarded([&] { onClick(control); });
}
}

// ---- TImage

TImage::TImage(QWidget *parent)
    : QWidget(parent)
{
    setCursor(NoDropCursor());
}

void TImage::SetPicture(const QImage &picture)
{
    // Equal cache keys mean the same image data, so setting the same picture again costs no
    // repaint.
    if (picture.cacheKey() == m_picture.cacheKey() && !picture.isNull())
        return;
    m_picture = picture;
    // Dropping the pixmap makes the next paintEvent fetch the one for the new picture; kept, the
    // old picture would go on showing.
    m_pixmap = QPixmap();
    UpdateOpaque();
    update();
}

void TImage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UpdateOpaque();
}

// Depends on the picture and the control's size, so both SetPicture and resizeEvent call it. A 32
// by 32 picture without alpha in a 32 by 32 control is opaque; widen the control to 40 and the
// attribute must go, or the 8 uncovered columns would keep stale pixels. Centring does not matter
// here, as equal sizes give an offset of 0.
void TImage::UpdateOpaque()
{
    // A picture that covers the whole control hides what lies beneath, which
    // then need not be painted first: a tumbling die repaints itself alone.
    setAttribute(Qt::WA_OpaquePaintEvent,
                 !m_picture.isNull() && !m_picture.hasAlphaChannel() && m_picture.size() == size());
}

void TImage::SetCenter(bool center)
{
    m_center = center;
    update();
}

// Turning this off only clears the flag: the filter stays on the parent and eventFilter then
// ignores what it sees. Without a parent nothing is installed, so the parent must be there before
// the call.
void TImage::SetAlignClient(bool on)
{
    m_alignClient = on;
    if (on && parentWidget()) {
        parentWidget()->installEventFilter(this);
        setGeometry(parentWidget()->rect());
    }
}

bool TImage::eventFilter(QObject *watched, QEvent *event)
{
    if (m_alignClient && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The base class lets the event through, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TImage::paintEvent(QPaintEvent *event)
{
    if (m_picture.isNull())
        return;
    // A picture as big as the main window's background is painted from its
    // 8-bit image a band at a time: a pixmap would keep it a second time, at
    // 32 bits a pixel, for the whole run.
    constexpr qsizetype bandedFrom = 64 * 1024; // pixels
    constexpr int bandHeight = 32;
    if (qsizetype(m_picture.width()) * m_picture.height() >= bandedFrom) {
        // Integer division truncating toward zero, as the layout rule does.
        const QPoint at = m_center ? QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2)
                                   : QPoint(0, 0);
        const QRect area = event->rect() & QRect(at, m_picture.size());
        const QImage::Format format =
            m_picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (int y = area.top(); y <= area.bottom(); y += bandHeight) {
            const QRect band(area.left(), y, area.width(), std::min(bandHeight, area.bottom() - y + 1));
            p.drawImage(band.topLeft(), m_picture.copy(band.translated(-at)).convertToFormat(format));
        }
        return;
    }
    if (m_pixmap.isNull()) {
        // One pixmap per picture for the whole program: a die that turns up
        // a face again on the next tick is not converted again.
        const QString key = QStringLiteral("omenwick/picture/") + QString::number(m_picture.cacheKey());
        if (!QPixmapCache::find(key, &m_pixmap)) {
            m_pixmap = QPixmap::fromImage(m_picture);
            QPixmapCache::insert(key, m_pixmap);
        }
    }
    QPainter p(this);
    // 16-colour pictures scale by whole factors, pixel for pixel.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_center) {
        // Integer division truncating toward zero, as the layout rule does.
        const int x = (width() - m_pixmap.width()) / 2;
        const int y = (height() - m_pixmap.height()) / 2;
        p.drawPixmap(x, y, m_pixmap);
    } else {
        p.drawPixmap(0, 0, m_pixmap);
    }
}

void TImage::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // The widget that was pressed gets the release even when the pointer has left it, so a press
    // dragged off the control is told apart here and is no click. An empty OnClick must not be
    // called, as std::function would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        Guarded([this] { OnClick(this); });
}

void TImage::Click()
{
    ClickIfReachable(this, OnClick);
}

// ---- TLabel

TLabel::TLabel(QWidget *parent)
    : QLabel(parent)
{
    setFont(SystemFont());
    // Left to itself, QLabel would guess the format and could read a caption with tags in it as
    // rich text.
    setTextFormat(Qt::PlainText);
    setCursor(Qt::ArrowCursor);
}

void TLabel::SetCaption(const QString &caption)
{
    m_caption = caption;
    QString shown;
    shown.reserve(caption.size());
    // Traced: CR LF between "a" and "b" gives one break, LF LF gives two, and CR LF CR LF gives
    // two, because only an unlike neighbour is swallowed. m_caption keeps the characters as they
    // were given.
    for (qsizetype i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            shown += c;
            continue;
        }
        shown += QLatin1Char('\n');
        // CR LF and LF CR are one break.
        if (i + 1 < caption.size() && (caption[i + 1] == QLatin1Char('\n') || caption[i + 1] == QLatin1Char('\r'))
            && caption[i + 1] != c)
            ++i;
    }
    setText(shown);
}

void TLabel::SetTransparent(bool on)
{
    setAutoFillBackground(!on);
}

void TLabel::SetColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
    // Setting a colour makes the label opaque again, so SetTransparent(true) has to come after
    // SetColor to have effect.
    setAutoFillBackground(true);
}

void TLabel::SetFontColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TLabel::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
        Guarded([this] { OnClick(this); });
}

void TLabel::Click()
{
    ClickIfReachable(this, OnClick);
}

// ---- TPanel

TPanel::TPanel(QWidget *parent)
    : QWidget(parent)
{
}

void TPanel::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

void TPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    if (m_outer == bvNone)
        return;
    // Light falls from the upper left: a raised panel is light at the top and left, a lowered one
    // has the two colours swapped.
    const QColor topLeft = palette().color(m_outer == bvRaised ? QPalette::Light : QPalette::Dark);
    const QColor bottomRight = palette().color(m_outer == bvRaised ? QPalette::Dark : QPalette::Light);
    for (int i = 0; i < m_bevelWidth; ++i) {
        // QRect's right and bottom are the last pixels inside.
        const QRect r = rect().adjusted(i, i, -i, -i);
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn second, so the bottom-left and top-right corner pixels of each ring take this
        // colour.
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
}

// ---- TMemo

namespace {

// The style caches each scroll bar it draws under a key that names the
// palette's identity, and every window has a palette of its own: each new
// reading window's scroll bar would add its pictures and keys for good (the
// cache forgets no key). Drawn with one palette per set of colours, every
// window's scroll bar finds the pictures of the one before.
class SharedPaletteStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (control != CC_ScrollBar)
            return QProxyStyle::drawComplexControl(control, option, painter, widget);
        // The caller's option is const, so the palette is exchanged in a copy. The cast holds
        // because Qt describes a scroll bar with a QStyleOptionSlider.
        QStyleOptionSlider shared = *qstyleoption_cast<const QStyleOptionSlider *>(option);
        shared.palette = sharedPalette(option->palette);
        QProxyStyle::drawComplexControl(control, &shared, painter, widget);
    }

    static SharedPaletteStyle *instance()
    {
        // QWidget::setStyle takes no ownership, so the application object owns the style. The
        // QPointer turns null when that goes, and a later application gets a new style rather than
        // a dangling one.
        static QPointer<SharedPaletteStyle> style;
        if (!style) {
            style = new SharedPaletteStyle;
            style->setParent(qApp);
        }
        return style;
    }

private:
    // Palettes compare equal by their colours, while a copy keeps the identity of its source.
    // Returning the stored one therefore gives equal palettes one identity, and the list grows
    // only with a new set of colours.
    QPalette sharedPalette(const QPalette &palette) const
    {
        for (const QPalette &p : m_palettes)
            if (p == palette)
                return p;
        m_palettes.append(palette);
        return palette;
    }
    mutable QList<QPalette> m_palettes;
};

} // namespace

TMemo::TMemo(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // This resets the interaction flags, so it must come before they are set.
    setReadOnly(true);
    // Read-only still shows the caret and lets the user select and scroll.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // With no horizontal bar, a word wider than the box has to break inside, or its end could not
    // be read.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setFont(SystemFont());
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setStyle(SharedPaletteStyle::instance());
    setCursor(NoDropCursor());
    // The viewport covers the text area and has a pointer of its own, so setting the memo's alone
    // would not show over the text.
    viewport()->setCursor(NoDropCursor());
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
    document()->setDocumentMargin(2);
}

int TMemo::OffsetOfLine(int index) const
{
    int offset = 0;
    for (int i = 0; i < index; ++i)
        offset += static_cast<int>(m_lines[i].size()) + 1;
    return offset;
}

void TMemo::SetCaretAt(int position)
{
    QTextCursor c(document());
    c.setPosition(position);
    setTextCursor(c);
    ensureCursorVisible();
}

void TMemo::Add(const QString &line)
{
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // Emptiness is judged by m_lines, not the document: after one empty line the document is still
    // empty, yet the next line needs a break before it.
    c.insertText(m_lines.isEmpty() ? line : QLatin1Char('\n') + line);
    m_lines.append(line);
    SetCaretAt(c.position());
}

void TMemo::Insert(int index, const QString &line)
{
    if (index < 0 || index > m_lines.size())
        return;
    QTextCursor c(document());
    if (m_lines.isEmpty()) {
        c.insertText(line);
    } else if (index == m_lines.size()) {
        c.movePosition(QTextCursor::End);
        c.insertText(QLatin1Char('\n') + line);
    } else {
        c.setPosition(OffsetOfLine(index));
        // The break goes after the new line here, and the caret ends at the start of the line
        // pushed down. Inserting "x" at 1 into "ab", "cd" writes at offset 3 and leaves the caret
        // at 5.
        c.insertText(line + QLatin1Char('\n'));
    }
    // Only now, as OffsetOfLine had to measure the lines the document held before the insertion.
    m_lines.insert(index, line);
    SetCaretAt(c.position());
}

void TMemo::Delete(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    QTextCursor c(document());
    const int start = OffsetOfLine(index);
    const int length = static_cast<int>(m_lines[index].size());
    if (m_lines.size() == 1) {
        c.select(QTextCursor::Document);
    } else if (index + 1 < m_lines.size()) {
        c.setPosition(start);
        c.setPosition(start + length + 1, QTextCursor::KeepAnchor);
    } else {
        c.setPosition(start - 1);
        c.setPosition(start + length, QTextCursor::KeepAnchor);
    }
    c.removeSelectedText();
    m_lines.removeAt(index);
    SetCaretAt(c.position());
}

void TMemo::Clear()
{
    m_lines.clear();
    setPlainText(QString());
}

QString TMemo::Text() const
{
    // No lines and a single empty line both give an empty string; LineCount tells them apart.
    return m_lines.join(QLatin1Char('\n'));
}

void TMemo::SetScrollBars(TScrollStyle style)
{
    m_scroll = style;
    setVerticalScrollBarPolicy(style == ssVertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TMemo::SetBorderStyle(TBorderStyle style)
{
    m_border = style;
    setFrameShape(style == bsSingle ? QFrame::Box : QFrame::NoFrame);
}

// ---- TTimer

namespace {
// Shared by all timers. It bars new starts but does not stop a timer already running.
bool timersExhausted = false;
}

void TTimer::SetTimersExhausted(bool exhausted) { timersExhausted = exhausted; }

TTimer::TTimer(QObject *parent)
    : QObject(parent)
{
    // Qt's default coarse timers may fire 5 % early or late.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Looked up at each tick, so the handler may be set or changed while the timer runs.
        if (OnTimer)
            Guarded([this] { OnTimer(this); });
    });
}

void TTimer::SetEnabled(bool on)
{
    if (on) {
        // Enabling a timer that already runs starts its interval afresh.
        if (!timersExhausted)
            m_timer.start();
        // Asks the timer itself, so a start that failed and one that was barred both throw, while
        // a timer already running passes even when starts are barred.
        if (!m_timer.isActive())
            throw Exception(QStringLiteral("Not enough timers available"));
    } else {
        m_timer.stop();
    }
}
