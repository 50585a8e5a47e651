#pragma once
// A screen of a chosen size for the offscreen platform, whose own screen is 800 x 600. Qt's
// offscreen plugin reads its screens from a JSON file named in the platform argument
// ("offscreen:configfile=PATH"), once, when the application object is built. Main thread, before
// the application object.

#include <QSize>
#include <QString>
#include <QTemporaryDir>

class OffscreenScreen {
public:
    // Writes into folder the configuration of one screen of size device pixels at the scale
    // factor scale (its logical size is size / scale, as on a desktop set to that scale) with the
    // windows' frames on; returns the platform argument that names it, empty when it could not be
    // written. folder must not hold a ':' (the platform argument is split there).
    static QString Platform(const QString &folder, QSize size, int scale = 1);

    // With QT_QPA_PLATFORM unset or plain "offscreen": the offscreen platform with one screen of
    // size (by default a desktop's, on which the main window has its designed size) instead of its
    // own. Any other platform asked for is left as it is.
    explicit OffscreenScreen(QSize size = QSize(1920, 1200));

private:
    QTemporaryDir Folder;  // the configuration, kept while the application object is built
};
