#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/Controls.h"

class QPainter;
class QWidget;

// Prints a window's pictures and text boxes as a page: each at its place in
// the window, scaled from the window's pixels to the printer's and moved by
// the offsets. Nothing else of the window is printed: no button, label,
// title, frame or background.
class TPrintPage : public QObject {
    Q_OBJECT

public:
    explicit TPrintPage(QObject *owner);

    // Stored with the window.
    int PrintTags = 0;            // 0: no selection by tag
    int DesignPixelsPerInch = 96; // the window's pixels per inch

    // Set before each print.
    QWidget *FormName = nullptr;
    int LeftOffset = 0; // window pixels
    int TopOffset = 0;

    // The page may be laid out otherwise than the window stands on the
    // screen: a control's (or the window's outer) height and a text box's
    // border for the page alone, so that nothing on the screen changes for
    // the time of a print. Cleared by ClearPageLayout.
    void SetPageHeight(const QWidget *control, int height);
    int PageHeight(const QWidget *control) const;
    void SetPageBorder(const TMemo *memo, TBorderStyle style);
    TBorderStyle PageBorder(const TMemo *memo) const;
    void ClearPageLayout();

    // One page on the default printer, named after the window. Raises the
    // printing layer's error, after the job it began has been handed over.
    void Print();

    // Draws the page on any paint device, at that device's resolution.
    void PaintPage(QPainter &page) const;

private:
    bool Printable(const QWidget *control) const;

    QHash<const QWidget *, int> m_heights;
    QHash<const TMemo *, TBorderStyle> m_borders;
};
