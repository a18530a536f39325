#include "platform/Pictures.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QResource>
#include <QtEndian>

#include <cstring>

namespace {
// An uncompressed 4- or 8-bit bitmap, as the build stores every picture.
bool ofOurKind(const uchar *data, qint64 size)
{
    return size >= 54 && data[0] == 'B' && data[1] == 'M' && qFromLittleEndian<quint32>(data + 14) >= 40
        && qFromLittleEndian<quint16>(data + 26) == 1 && qFromLittleEndian<quint32>(data + 30) == 0
        && (qFromLittleEndian<quint16>(data + 28) == 4 || qFromLittleEndian<quint16>(data + 28) == 8);
}

// Qt's reader makes what it can of a file cut short; the file's own size
// tells. Writers that leave it 0 say nothing.
bool whole(const uchar *data, qint64 size)
{
    return size >= 6 && qFromLittleEndian<quint32>(data + 2) <= quint64(size);
}

// Our pictures are uncompressed 4- and 8-bit bitmaps, read straight from the
// resource bytes. Qt's reader would first scan every image plugin on the
// machine, a cost that lands before the splash screen can show.
QImage decodeBitmap(const uchar *data, qint64 size)
{
    const auto u16 = [data](qint64 at) { return qFromLittleEndian<quint16>(data + at); };
    const auto u32 = [data](qint64 at) { return qFromLittleEndian<quint32>(data + at); };
    if (!ofOurKind(data, size))
        return {};
    const qint64 pixels = u32(10);
    const qint32 width = qint32(u32(18));
    const qint32 height = qint32(u32(22));
    const int bits = u16(28);
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return {};
    const qint64 colours = u32(46) ? u32(46) : (1 << bits);
    const qint64 palette = 14 + u32(14);
    const qint64 stride = ((qint64(width) * bits + 31) / 32) * 4;
    if (colours > (1 << bits) || palette + colours * 4 > pixels || pixels + stride * height > size)
        return {};
    QImage image(width, height, QImage::Format_Indexed8);
    QList<QRgb> table(colours);
    for (qint64 i = 0; i < colours; ++i) {
        const uchar *c = data + palette + i * 4;
        table[i] = qRgb(c[2], c[1], c[0]);
    }
    image.setColorTable(table);
    for (qint32 y = 0; y < height; ++y) {
        const uchar *row = data + pixels + stride * (height - 1 - y); // stored bottom-up
        uchar *out = image.scanLine(y);
        if (bits == 8) {
            std::memcpy(out, row, std::size_t(width));
        } else {
            for (qint32 x = 0; x + 1 < width; x += 2) {
                out[x] = row[x / 2] >> 4;
                out[x + 1] = row[x / 2] & 0x0f;
            }
            if (width % 2)
                out[width - 1] = row[width / 2] >> 4;
        }
        if (colours < (1 << bits)) {
            for (qint32 x = 0; x < width; ++x)
                if (out[x] >= colours)
                    out[x] = 0; // an index past the palette
        }
    }
    return image;
}

QHash<QString, QImage> &pictures()
{
    static QHash<QString, QImage> cache;
    return cache;
}

PictureBytesHook &bytesHook()
{
    static PictureBytesHook hook;
    return hook;
}
}

void SetPictureBytesHook(PictureBytesHook hook)
{
    bytesHook() = std::move(hook);
    pictures().clear();
}

QImage Picture(const QString &name)
{
    QHash<QString, QImage> &cache = pictures();
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    // Names are looked up as they are: a name with a slash cannot leave the folder.
    QImage image;
    if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        const QResource resource(QStringLiteral(":/pictures/") + name);
        // Unpacked here (the build stores them compressed); decoded once.
        QByteArray bytes = resource.isValid() ? resource.uncompressedData() : QByteArray();
        if (bytesHook() && resource.isValid())
            bytes = bytesHook()(name, bytes);
        const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
        image = decodeBitmap(data, bytes.size());
        // One of ours that does not read is damaged: Qt's reader would show
        // what it could make of it. Other kinds go to Qt's reader, whole.
        if (image.isNull() && !ofOurKind(data, bytes.size()) && whole(data, bytes.size())) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer, "bmp");
            reader.setAutoDetectImageFormat(false);
            image = reader.read();
        }
    }
    cache.insert(name, image);
    return image;
}
