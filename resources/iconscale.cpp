// omenwick-iconscale: makes a desktop icon of a given size from the program's
// 16-colour icon bitmap by repeating each pixel a whole number of times, so
// the icon stays crisp at every size.
//
//   omenwick-iconscale INPUT.bmp SIZE OUTPUT.png

#include <QCoreApplication>
#include <QImage>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4) {
        std::fputs("usage: omenwick-iconscale INPUT.bmp SIZE OUTPUT.png\n", stderr);
        return 2;
    }
    const QImage source(args[1]);
    if (source.isNull()) {
        std::fprintf(stderr, "omenwick-iconscale: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    bool ok = false;
    const int size = args[2].toInt(&ok);
    if (!ok || source.width() != source.height() || size < source.width() || size % source.width() != 0) {
        std::fprintf(stderr, "omenwick-iconscale: %dx%d does not scale by a whole factor to %s\n",
                     source.width(), source.height(), qPrintable(args[2]));
        return 1;
    }
    const int factor = size / source.width();
    const QImage in = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        const auto *from = reinterpret_cast<const QRgb *>(in.constScanLine(y / factor));
        auto *to = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < size; ++x)
            to[x] = from[x / factor];
    }
    if (!out.save(args[3], "PNG")) {
        std::fprintf(stderr, "omenwick-iconscale: cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    return 0;
}
