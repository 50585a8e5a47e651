#include "OffscreenScreen.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString OffscreenScreen::Platform(const QString &folder, QSize size, int scale) {
    const QJsonObject screen{{"name", "screen"},
                             {"x", 0},
                             {"y", 0},
                             {"width", size.width()},
                             {"height", size.height()},
                             {"logicalDpi", 96 * scale},
                             {"logicalBaseDpi", 96}};
    const QJsonObject config{{"windowFrameMargins", true}, {"screens", QJsonArray{screen}}};
    const QString path = QDir(folder).filePath(QStringLiteral("screen-%1x%2-scale%3.json")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(scale));
    QFile file(path);
    if (path.contains(QLatin1Char(':')) || !file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(config).toJson()) < 0)
        return QString();
    return QStringLiteral("offscreen:configfile=") + path;
}

OffscreenScreen::OffscreenScreen(QSize size) {
    const QByteArray asked = qgetenv("QT_QPA_PLATFORM");
    if (!asked.isEmpty() && asked != "offscreen") return;
    const QString platform = Folder.isValid() ? Platform(Folder.path(), size) : QString();
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform.toUtf8());
}
