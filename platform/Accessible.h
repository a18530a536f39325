#pragma once

#include <QKeySequence>
#include <QString>

class QWidget;
class TMemo;

// How screen readers (AT-SPI, through Qt's accessibility) see the program's
// own controls: the main window as a frame and every other window as a
// dialog, pictures as images, captions as labels, and the colour buttons as
// push buttons with their Alt letters as shortcuts. Installed with the first
// window, before anything asks.
void InstallAccessibility();

// A picture or caption that acts on a click, offered as pressable: the press
// described in words ("Deal a card") and bound to the key of the window that
// does the same, if there is one.
void SetPressAction(QWidget *control, const QString &description, const QKeySequence &key = {});

// A piece turned up in its slot: named in words ("Queen of Hearts"), its
// meaning (the lines the reading text took for it, from firstLine on) as its
// description, both at once for a screen reader to read.
void DescribePiece(QWidget *slot, const QString &name, const TMemo *reading, int firstLine);
