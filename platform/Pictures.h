#pragma once

#include <QImage>
#include <QString>

// A picture from the program's resources by name ("CARD1", "BACKGROUND").
// Decoded once and kept; a name that does not resolve gives a null image.
QImage Picture(const QString &name);
