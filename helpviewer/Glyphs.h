#pragma once

#include <QIcon>

namespace omenwick::help {

enum class Glyph { Book, Back, Forward, Up, Down, Close, Search };

// The viewer's pictures, drawn in the program's maroon so that they match the
// pages whatever icon theme the desktop has.
QIcon drawIcon(Glyph glyph);

} // namespace omenwick::help
