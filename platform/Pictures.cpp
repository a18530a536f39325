#include "platform/Pictures.h"

#include <QHash>

QImage Picture(const QString &name)
{
    static QHash<QString, QImage> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    // Names are looked up as they are: a name with a slash cannot leave the folder.
    QImage image;
    if (!name.isEmpty() && !name.contains(QLatin1Char('/')))
        image.load(QStringLiteral(":/pictures/") + name, "BMP");
    cache.insert(name, image);
    return image;
}
