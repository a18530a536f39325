#pragma once

#include <QKeySequence>
#include <QString>

#include <array>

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
// description, both at once for a screen reader to read; its name and the
// meaning's first sentence are told as it comes.
void DescribePiece(QWidget *slot, const QString &name, const TMemo *reading, int firstLine);

// Tells a screen reader, without moving the keyboard focus, what has just
// come up in the control's window. What one handler tells is said at once,
// after it.
void Announce(const QWidget *control, const QString &text);

// The three dice at rest, and the sentence they gave.
void AnnounceThrow(const QWidget *window, const std::array<int, 3> &faces, const QString &sentence);

// The first sentence of a meaning, which is what is told as a piece comes.
QString FirstSentence(const QString &text);
