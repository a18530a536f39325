#pragma once

#include <QImage>
#include <QString>
#include <functional>

// A picture from the program's resources by name ("CARD1", "BACKGROUND").
// Decoded once and kept; a name that does not resolve gives a null image.
QImage Picture(const QString &name);

// Test seam: while set, a picture's stored bytes pass through the hook before
// they are read, as a damaged resource would give them. Setting it forgets
// the pictures read so far.
using PictureBytesHook = std::function<QByteArray(const QString &name, const QByteArray &stored)>;
void SetPictureBytesHook(PictureBytesHook hook);
