#pragma once

#include <QIcon>

class QLineEdit;
class QToolButton;
class QWidget;

namespace omenwick::help {

enum class Glyph { Book, Back, Forward, Up, Down, Close, Search, Warning, Print };

// The viewer's pictures, drawn in the program's maroon so that they match the
// pages whatever icon theme the desktop has.
QIcon drawIcon(Glyph glyph);

// A flat button with a glyph; its tool tip, less the keys in brackets, is
// also its accessible name.
QToolButton *glyphButton(QWidget *parent, Glyph glyph, const QString &name, const QString &tip);

// Gives a line edit's clear button a name a screen reader can say.
void nameClearButton(QLineEdit *field);

} // namespace omenwick::help
