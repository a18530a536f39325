#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <functional>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum TBitBtnKind { bkCustom, bkCancel };

// A push button that draws itself: a face colour with a raised bevel, a glyph
// of NumGlyphs images side by side (the second one for the disabled look, the
// bottom-left pixel's colour transparent) above or beside the caption, and an
// "&" in the caption marking its mnemonic.
class TColorBtn : public QAbstractButton {
    Q_OBJECT

public:
    explicit TColorBtn(QWidget *parent);
    ~TColorBtn() override;
    Q_DISABLE_COPY_MOVE(TColorBtn)

    using Handler = std::function<void(QObject *sender)>;
    Handler OnClick;

    void SetBounds(int left, int top, int width, int height) { setGeometry(left, top, width, height); }
    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetLeft(int left) { move(left, y()); }
    void SetTop(int top) { move(x(), top); }

    QString Caption() const { return m_caption; }
    void SetCaption(const QString &caption);
    QChar Mnemonic() const { return m_mnemonic; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    void SetFontColor(const QColor &color);
    QImage Glyph() const { return m_glyph; }
    void SetGlyph(const QImage &glyph);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int count);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout layout);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    TButtonStyle Style() const { return m_style; }
    void SetStyle(TButtonStyle style);
    TBitBtnKind Kind() const { return m_kind; }
    // The cancel kind brings the stock red cross, the modal result Cancel and
    // makes the button its window's cancel button.
    void SetKind(TBitBtnKind kind);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    int ModalResult() const { return m_modalResult; }
    void SetModalResult(int result) { m_modalResult = result; }
    void SetCancel(bool cancel);
    bool Cancel() const;
    void SetHelpContext(int context);

    // The glyph image that shows in the current state, olive made transparent.
    QPixmap CurrentGlyph() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void Clicked();
    void BuildGlyphs() const;

    QString m_caption;
    QChar m_mnemonic;
    QColor m_color{192, 192, 192};
    QImage m_glyph;
    mutable QPixmap m_images[2];
    mutable bool m_glyphsBuilt = false;
    int m_numGlyphs = 1;
    TButtonLayout m_layout = blGlyphLeft;
    int m_spacing = 4;
    TButtonStyle m_style = bsWin31;
    TBitBtnKind m_kind = bkCustom;
    int m_tag = 0;
    int m_modalResult = 0;
};

// The picture with the colour of its bottom-left pixel made transparent: how
// glyphs and icons leave out their background.
QImage WithoutBackground(const QImage &picture);

// A button as the reading windows store theirs: silver face, black caption,
// the glyph (normal and greyed image) left of it.
TColorBtn *NewSilverButton(QWidget *parent, const char *name, const QRect &bounds, const QString &caption,
                           const QString &glyph = {}, int numGlyphs = 2);
