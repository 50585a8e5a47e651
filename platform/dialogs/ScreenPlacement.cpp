#include "ScreenPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kivra {
namespace {

const QScreen *ScreenOf(const QWidget *window) {
    const QWidget *parent = window->parentWidget();
    return parent ? parent->window()->screen() : QGuiApplication::primaryScreen();
}

// The window frame around the window's own area: none until the platform reports one.
QMargins FrameMargins(const QWidget *window) {
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

// Cuts the window to the screen's available area where it does not fit, frame included, and
// centres its frame there. A window whose minimum size is larger still keeps its top-left corner
// (title bar, menus) on the screen.
void FitAndCentre(QWidget *window) {
    const QScreen *screen = ScreenOf(window);
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QMargins margins = FrameMargins(window);
    const QSize room = area.marginsRemoved(margins).size();
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
    QRect frame = window->frameGeometry();
    frame.moveCenter(area.center());
    frame.moveTopLeft(
        QPoint(std::max(frame.left(), area.left()), std::max(frame.top(), area.top())));
    window->move(frame.topLeft());
}

// Places its window once more at its first show, before the platform maps it, unless the window
// was moved elsewhere since. A window manager may put its frame (title bar, borders) around the
// window only after the window is mapped; then the window is placed once more with that frame,
// unless it was resized since, and the watch goes. Without a window frame the watch stays until
// the window is resized or destroyed.
class TCentreAtFirstShow : public QObject {
public:
    explicit TCentreAtFirstShow(QWidget *window) : QObject(window), Placed(window->pos()) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != parent()) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (event->type() == QEvent::Show && !Shown) {
            Shown = true;
            if (window->pos() != Placed) return Done(window);
            Place(window);
            if (!Margins.isNull()) return Done(window);
        } else if (Shown && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            if (window->size() != Size) return Done(window);
            if (FrameMargins(window) != Margins) {
                Place(window);
                return Done(window);
            }
        }
        return false;
    }

private:
    void Place(QWidget *window) {
        FitAndCentre(window);
        Margins = FrameMargins(window);
        Size = window->size();
    }
    bool Done(QWidget *window) {
        window->removeEventFilter(this);
        deleteLater();
        return false;
    }

    QPoint Placed;  // where CentreOnScreen put the window
    bool Shown = false;
    QMargins Margins;  // the frame the window was last placed with
    QSize Size;        // the size it was last placed with
};

}  // namespace

void CentreOnScreen(QWidget *window) {
    if (!window) return;
    FitAndCentre(window);
    if (!window->isVisible()) new TCentreAtFirstShow(window);
}

}  // namespace kivra
