// The icon tool: a 16-colour bitmap like MAINICON becomes PNG icons by whole
// factors, every pixel repeated, no colour blended.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Opaque ARGB values in palette-index order. fourBitBmp() writes this table into the file and the
// scaling test looks its expected pixels up in it, so both sides share one order.
const QRgb Vga[16] = {0xff000000, 0xff800000, 0xff008000, 0xff808000, 0xff000080, 0xff800080, 0xff008080, 0xffc0c0c0,
                      0xff808080, 0xffff0000, 0xff00ff00, 0xffffff00, 0xff0000ff, 0xffff00ff, 0xff00ffff, 0xffffffff};

// Colour index of the fixture's pixel: every colour, in an uneven pattern.
int fixtureIndex(int x, int y) { return (x * 7 + y * 3 + (x * y) % 5) % 16; }

// An uncompressed 4-bit bitmap with the VGA palette, as the artwork writes.
QByteArray fourBitBmp(int w, int h)
{
    // Bitmap rows are padded to whole 4-byte units: 32 pixels take 128 bits, so the stride is 16
    // bytes; 9 pixels take 36 bits and get 8 bytes.
    const int stride = ((w * 4 + 31) / 32) * 4;
    QByteArray bits(stride * h, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char &byte = bits[(h - 1 - y) * stride + x / 2];   // bottom-up rows
            // Two pixels share a byte: an even x fills the high four bits, an odd x the low four.
            byte = char(byte | (x % 2 ? fixtureIndex(x, y) : fixtureIndex(x, y) << 4));
        }
    QByteArray out(14 + 40 + 64, '\0');
    auto put32 = [&out](int at, quint32 v) { qToLittleEndian(v, out.data() + at); };
    auto put16 = [&out](int at, quint16 v) { qToLittleEndian(v, out.data() + at); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, quint32(out.size() + bits.size()));
    put32(10, quint32(out.size()));
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    put16(26, 1);
    put16(28, 4);
    put32(34, quint32(bits.size()));
    put32(46, 16);
    // The mask drops the alpha, so each little-endian entry reads blue, green, red and a zero
    // byte.
    for (int i = 0; i < 16; ++i)
        put32(54 + 4 * i, Vga[i] & 0xffffff);
    return out + bits;
}

} // namespace

class TestIconScale : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A tool that hangs past ten seconds or crashes gives -1, which matches neither code the tests
    // expect: 0 for a written icon, 1 for a refusal.
    int run(const QString &input, const QString &size, const QString &output)
    {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tool.start(QStringLiteral(OMENWICK_ICONSCALE), {input, size, output});
        if (!tool.waitForFinished(10000))
            return -1;
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    QString fixture(int w, int h)
    {
        const QString path = m_dir.filePath(QStringLiteral("icon%1x%2.bmp").arg(w).arg(h));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(fourBitBmp(w, h));
        return path;
    }

private slots:
    void scalesByWholeFactors_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {32, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }
    void scalesByWholeFactors()
    {
        QFETCH(int, size);
        const QString out = m_dir.filePath(QStringLiteral("out%1.png").arg(size));
        QCOMPARE(run(fixture(32, 32), QString::number(size), out), 0);
        const QImage icon(out);
        QCOMPARE(icon.size(), QSize(size, size));
        // Integer division maps each output pixel back to its source. At size 64 the factor is 2,
        // so pixel 5,3 comes from fixture pixel 2,1: index (14 + 3 + 2) % 16 = 3, which is
        // 0xff808000.
        const int factor = size / 32;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (icon.pixel(x, y) != Vga[fixtureIndex(x / factor, y / factor)])
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(icon.pixel(x, y), 8, 16)));
    }

    void refusesWhatDoesNotScaleWhole_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("size");
        QTest::newRow("not a multiple") << 32 << 32 << "48";
        QTest::newRow("smaller") << 32 << 32 << "16";
        QTest::newRow("not a number") << 32 << 32 << "big";
        QTest::newRow("not square") << 32 << 16 << "64";
        QTest::newRow("no picture") << 0 << 0 << "64";
    }
    void refusesWhatDoesNotScaleWhole()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, size);
        // A width of 0 selects a path that no fixture call creates.
        const QString input = width ? fixture(width, height) : m_dir.filePath(QStringLiteral("missing.bmp"));
        const QString out = m_dir.filePath(QStringLiteral("refused.png"));
        // All rows share this output name, so a file left by an earlier row would spoil the check
        // below.
        QFile::remove(out);
        QCOMPARE(run(input, size, out), 1);
        QVERIFY(!QFile::exists(out));
    }
};

QTEST_GUILESS_MAIN(TestIconScale)
#include "tst_iconscale.moc"
