/*
 * Implements a self-painted push button that can also act as its window's cancel button, with a
 * helper that keys out picture backgrounds and a factory for silver buttons. Setters store state
 * and request a repaint; the glyph strip is cut into images only when one is first needed, and a
 * new picture or count discards the cut. Mouse, Enter and programmatic clicks all meet in one
 * handler, which passes the modal result to the window and then calls OnClick. The cancel role is
 * held by the window, not the button, so it can be set only once the button sits inside a TForm.
 */
#include "platform/NewBtn.h"

#include "platform/Application.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/Pictures.h"

#include <QKeyEvent>
#include <QPainter>

namespace {
// Returns the upper-cased character after the first single "&", or a null QChar if there is none.
// A doubled "&&" is stepped over as a pair: in "A&&B&c" the scan skips both signs at 1 and 2, then
// finds "&" at 4 and returns "C". The bound i + 1 < size ignores a lone "&" at the end and keeps
// the look-ahead inside the string.
QChar mnemonicOf(const QString &caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (caption[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return caption[i + 1].toUpper();
        }
    }
    return {};
}

// Null when the top-level widget is not a TForm, which includes a button without such a parent, so
// callers test the result.
TForm *formOf(QWidget *w)
{
    return qobject_cast<TForm *>(w->window());
}
}

TColorBtn::TColorBtn(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setFont(SystemFont());
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, Qt::black);
    setPalette(p);
    // The clicked signal covers mouse, keyboard and click() alike, so Clicked() is the one place
    // where a press takes effect.
    connect(this, &QAbstractButton::clicked, this, [this] { Guarded([this] { Clicked(); }); });
}

// The window holds a plain pointer to its cancel button, so it is cleared before the button goes.
// When ~QWidget of the window deletes its children, the TForm part is already gone, the cast gives
// null and nothing is called.
TColorBtn::~TColorBtn()
{
    if (TForm *form = formOf(this); form && form->CancelButton() == this)
        form->SetCancelButton(nullptr);
}

void TColorBtn::Clicked()
{
    // The button's modal result reaches its window before the click handler,
    // so a handler that allows the close finds the result already set.
    if (m_modalResult != 0) {
        if (TForm *form = formOf(this))
            form->SetModalResult(m_modalResult);
    }
    if (OnClick)
        OnClick(this);
}

void TColorBtn::SetCaption(const QString &caption)
{
    // The caption is kept with its "&" signs because painting needs them to underline the
    // mnemonic; text() holds the stripped form.
    m_caption = caption;
    m_mnemonic = mnemonicOf(caption);
    // Mnemonics are the window's business: Qt's own would make a letter that
    // two buttons share ambiguous instead of pressing the first.
    setText(QString(caption).remove(QLatin1Char('&')));
    setShortcut(QKeySequence());
    setAccessibleName(text());
    update();
}

void TColorBtn::SetColor(const QColor &color)
{
    m_color = color;
    update();
}

// The colour lives in the palette's ButtonText role, which paintEvent reads; changing the palette
// triggers the repaint.
void TColorBtn::SetFontColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    setPalette(p);
}

void TColorBtn::SetGlyph(const QImage &glyph)
{
    m_glyph = glyph;
    m_glyphsBuilt = false;
    update();
}

void TColorBtn::SetNumGlyphs(int count)
{
    // A count of at least 1 keeps the division in BuildGlyphs from dividing by zero.
    m_numGlyphs = std::clamp(count, 1, 4);
    m_glyphsBuilt = false;
    update();
}

void TColorBtn::SetLayout(TButtonLayout layout)
{
    m_layout = layout;
    update();
}

void TColorBtn::SetSpacing(int spacing)
{
    m_spacing = spacing;
    update();
}

void TColorBtn::SetStyle(TButtonStyle style)
{
    m_style = style;
    update();
}

// Only bkCancel has side effects. Setting bkCustom afterwards changes the stored kind alone and
// leaves glyph, modal result and cancel role as they are.
void TColorBtn::SetKind(TBitBtnKind kind)
{
    m_kind = kind;
    if (kind == bkCancel) {
        SetGlyph(Picture(QStringLiteral("GLYPH_STOCKCANCEL")));
        SetNumGlyphs(2);
        m_modalResult = mrCancel;
        SetCancel(true);
    }
}

// Does nothing outside a TForm, and the request is not remembered for later. Clearing checks the
// current holder first, so a button cannot take the role away from another one.
void TColorBtn::SetCancel(bool cancel)
{
    if (TForm *form = formOf(this)) {
        if (cancel)
            form->SetCancelButton(this);
        else if (form->CancelButton() == this)
            form->SetCancelButton(nullptr);
    }
}

bool TColorBtn::Cancel() const
{
    const TForm *form = qobject_cast<const TForm *>(window());
    return form && form->CancelButton() == this;
}

// The leading :: is needed because the member's own name hides the free function.
void TColorBtn::SetHelpContext(int context) { ::SetHelpContext(this, context); }

// Built when first shown: a design sets the picture and then its count, and
// neither alone is the glyph.
void TColorBtn::BuildGlyphs() const
{
    // Set before the null check so that a button without a picture is not rebuilt at each paint.
    m_glyphsBuilt = true;
    m_images[0] = m_images[1] = QPixmap();
    if (m_glyph.isNull())
        return;
    // The background is removed from the whole strip before cutting, so the bottom-left pixel of
    // the first image decides for all of them.
    const QImage argb = WithoutBackground(m_glyph);
    // A 32-pixel strip with 2 images gives columns 0-15 and 16-31. Division rounds down, so
    // leftover columns on the right are dropped. Images three and four count towards the width but
    // are not kept.
    const int w = argb.width() / m_numGlyphs;
    for (int i = 0; i < std::min(m_numGlyphs, 2); ++i)
        m_images[i] = QPixmap::fromImage(argb.copy(i * w, 0, w, argb.height()));
}

QPixmap TColorBtn::CurrentGlyph() const
{
    if (!m_glyphsBuilt)
        BuildGlyphs();
    // With a single image the second slot stays null, and a disabled button shows the normal one.
    if (!isEnabled() && !m_images[1].isNull())
        return m_images[1];
    return m_images[0];
}

// Reports the present size, so adjusting to the hint keeps the bounds that were set.
QSize TColorBtn::sizeHint() const { return size(); }

void TColorBtn::keyPressEvent(QKeyEvent *event)
{
    // A hidden button keeps the focus when no other control can take it; it
    // is pressed by nothing, and its window has the keys.
    if (!isVisible()) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on the number pad arrives with KeypadModifier, so it is accepted too; combinations
        // such as Ctrl+Enter go on to the base class.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            return;
        }
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        focusNextPrevChild(true);
        return;
    case Qt::Key_Left:
    case Qt::Key_Up:
        focusNextPrevChild(false);
        return;
    default:
        break;
    }
    QAbstractButton::keyPressEvent(event);
}

void TColorBtn::keyReleaseEvent(QKeyEvent *event)
{
    // The base class clicks when Space is released, so the visibility test is needed here as well
    // as on key press.
    if (!isVisible()) {
        event->ignore();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}

void TColorBtn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const QRect r = rect();
    const bool down = isDown();
    const bool focused = hasFocus();

    // Outline: black, corners cut; a focused button is the default and gets a
    // second black line inside.
    p.fillRect(r.adjusted(1, 1, -1, -1), m_color);
    p.setPen(pal.color(QPalette::Shadow));
    p.drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
    p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
    p.drawLine(r.left(), r.top() + 1, r.left(), r.bottom() - 1);
    p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom() - 1);
    QRect face = r.adjusted(1, 1, -1, -1);
    if (focused) {
        // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and
        // height, hence the -1.
        p.drawRect(face.adjusted(0, 0, -1, -1));
        face.adjust(1, 1, -1, -1);
    }
    if (down) {
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(face.topLeft(), face.topRight());
        p.drawLine(face.topLeft(), face.bottomLeft());
    } else {
        // Raised bevel, two pixels: highlight above and left, shadow below and right.
        for (int i = 0; i < 2; ++i) {
            const QRect b = face.adjusted(i, i, -i, -i);
            p.setPen(pal.color(QPalette::Light));
            // The light lines stop one pixel short of the far ends, leaving those corners to the
            // dark lines.
            p.drawLine(b.left(), b.top(), b.right() - 1, b.top());
            p.drawLine(b.left(), b.top(), b.left(), b.bottom() - 1);
            p.setPen(pal.color(QPalette::Dark));
            p.drawLine(b.left(), b.bottom(), b.right(), b.bottom());
            p.drawLine(b.right(), b.top(), b.right(), b.bottom());
        }
    }

    // Glyph and caption form one block centred in the button.
    const QPixmap glyph = CurrentGlyph();
    const QSize g = glyph.isNull() ? QSize() : glyph.deviceIndependentSize().toSize();
    const QFontMetrics fm(font());
    const QString shown = QString(m_caption).replace(QLatin1String("&&"), QLatin1String("&"));
    const QSize t(m_caption.isEmpty() ? 0 : fm.horizontalAdvance(QString(shown).remove(QLatin1Char('&'))),
                  m_caption.isEmpty() ? 0 : fm.height());
    // Spacing counts only when both glyph and caption are there to be separated.
    const int gap = (g.isEmpty() || t.isEmpty()) ? 0 : m_spacing;
    const bool vertical = m_layout == blGlyphTop || m_layout == blGlyphBottom;
    const int blockW = vertical ? std::max(g.width(), t.width()) : g.width() + gap + t.width();
    const int blockH = vertical ? g.height() + gap + t.height() : std::max(g.height(), t.height());
    // A pressed button shifts its contents one pixel right and down. Unpressed, a 100x30 button
    // with a 16x16 glyph on the left, 40x13 text and spacing 4 has a 60x16 block at (20, 7), which
    // puts the glyph at (20, 7) and the text at (40, 8).
    const int offset = down ? 1 : 0;
    const int bx = (r.width() - blockW) / 2 + offset;
    const int by = (r.height() - blockH) / 2 + offset;
    QPoint glyphAt, textAt;
    switch (m_layout) {
    case blGlyphTop:
        glyphAt = {bx + (blockW - g.width()) / 2, by};
        textAt = {bx + (blockW - t.width()) / 2, by + g.height() + gap};
        break;
    case blGlyphBottom:
        textAt = {bx + (blockW - t.width()) / 2, by};
        glyphAt = {bx + (blockW - g.width()) / 2, by + t.height() + gap};
        break;
    case blGlyphLeft:
        glyphAt = {bx, by + (blockH - g.height()) / 2};
        textAt = {bx + g.width() + gap, by + (blockH - t.height()) / 2};
        break;
    case blGlyphRight:
        textAt = {bx, by + (blockH - t.height()) / 2};
        glyphAt = {bx + t.width() + gap, by + (blockH - g.height()) / 2};
        break;
    }
    if (!glyph.isNull())
        p.drawPixmap(glyphAt, glyph);
    if (!m_caption.isEmpty()) {
        const QRect textRect(textAt, t);
        const int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine;
        if (isEnabled()) {
            p.setPen(pal.color(QPalette::ButtonText));
            p.drawText(textRect, flags, m_caption);
        } else {
            // The light copy, one pixel lower right, must come first so that the dark text lies
            // over it and looks engraved.
            p.setPen(pal.color(QPalette::Light));
            p.drawText(textRect.translated(1, 1), flags, m_caption);
            p.setPen(pal.color(QPalette::Dark));
            p.drawText(textRect, flags, m_caption);
        }
        if (focused) {
            QPen dots(pal.color(QPalette::ButtonText), 1, Qt::DotLine);
            p.setPen(dots);
            p.setBrush(Qt::NoBrush);
            // The dotted frame clears the text by equal margins: for text in columns 40-79 its
            // sides fall on 38 and 81.
            p.drawRect(textRect.adjusted(-2, -1, 1, 0));
        }
    }
}

QImage WithoutBackground(const QImage &picture)
{
    if (picture.isNull())
        return picture;
    // ARGB32 gives four bytes per pixel, which lets each scan line be read as QRgb. The conversion
    // result is edited, so the caller's picture stays unchanged.
    QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    // The match is exact, alpha included, and applies across the picture: pixels of this colour
    // inside the drawing turn transparent too.
    const QRgb transparent = argb.pixel(0, argb.height() - 1);
    for (int y = 0; y < argb.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (line[x] == transparent)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return argb;
}

// The button belongs to its parent, which deletes it. With an empty glyph name no picture is
// loaded and numGlyphs is ignored.
TColorBtn *NewSilverButton(QWidget *parent, const char *name, const QRect &bounds, const QString &caption,
                           const QString &glyph, int numGlyphs)
{
    auto *b = new TColorBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
    b->SetColor(QColor(192, 192, 192));
    b->SetFontColor(Qt::black);
    b->SetLayout(blGlyphLeft);
    if (!glyph.isEmpty()) {
        b->SetGlyph(Picture(glyph));
        b->SetNumGlyphs(numGlyphs);
    }
    b->SetCaption(caption);
    return b;
}
