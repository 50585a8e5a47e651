#pragma once
// Where a window first appears. Threads: main thread.

class QWidget;

namespace kivra {

// Centres the top-level window on the available area of the screen its parent window is on (the
// primary screen for a window without a parent). A window that does not fit there, its frame
// included, is first cut to that area (down to its minimum size at most), so that its menus and
// its edges show; a window that fits keeps its size. Done at once, from its size as set so far,
// and again when it is first shown, from its frame then (its size with the window frame, once the
// platform reports it), unless it was moved in between; and once more when a window manager puts
// its frame around the window after it is shown, unless it was resized in between. Called before
// the window is first shown: a dialog placed so is not centred over its parent.
void CentreOnScreen(QWidget *window);

}  // namespace kivra
