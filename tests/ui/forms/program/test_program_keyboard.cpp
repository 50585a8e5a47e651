// The main window in a keyboard user's hands: Tab and Shift+Tab leave every grid for the next and
// previous control, and pass over a frozen left grid while it is collapsed; Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDown and Ctrl+PgUp switch the views' tabs from
// wherever the focus is; Enter on an entry of "All Connections" connects as a double-click does.

#include "ProgramTestSupport.h"

#include "TFrameAllProcesses.h"
#include "TFrameBlockedProcesses.h"
#include "TFrameClientArea.h"
#include "TFrameDBProcesses.h"
#include "TFrameProcessInfo.h"
#include "TFrameServerList.h"
#include "TFrameSmallGraphPanel.h"
#include "TFrameTwinGrids.h"
#include "TFrameUserProcesses.h"
#include "TKnownServers.h"
#include "TestPump.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTest>

namespace {

std::string Describe(const QWidget *w) {
    if (!w) return "nothing";
    return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString();
}

// The last Tab stop before grids in the focus chain, outside them.
QWidget *TabStopBefore(TFrameTwinGrids *grids) {
    for (QWidget *w = grids->sgLeft->previousInFocusChain(); w != grids->sgLeft;
         w = w->previousInFocusChain())
        if (!grids->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled() && !w->focusProxy())
            return w;
    return nullptr;
}

// Drags the handle between the two grids by dx pixels, as a user does with the mouse.
void DragSplitter(TFrameTwinGrids *grids, int dx) {
    QWidget *handle = grids->Splitter1->handle(1);
    const QPoint from = handle->rect().center(), to = from + QPoint(dx, 0);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(handle, to);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace

class KeyboardTest : public ProgramTest {
protected:
    // The window shown and active, so that it has a focus widget.
    TFormMain &ActiveWindow() {
        TFormMain &w = Window();
        w.show();
        w.activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return w.isActiveWindow(); }));
        return w;
    }
    static void Focus(QWidget *widget) {
        widget->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == widget; }))
            << Describe(widget) << " has not the focus but "
            << Describe(QApplication::focusWidget());
    }
    // A key pressed where the focus is, as the keyboard sends it.
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, static_cast<Qt::Key>(key), modifiers);
    }
};

// The grid of every session view: Tab leaves it for the next control and Shift+Tab comes back,
// its current cell untouched; going on with Tab reaches the views' tab bar again.
TEST_F(KeyboardTest, TabAndShiftTabLeaveEveryGrid) {
    TFormMain &w = ActiveWindow();
    TFrameClientArea *area = w.FrameClientArea1;
    const struct {
        const char *what;
        int tab;
        TFrameTwinGrids *grids;
    } cases[] = {
        {"databases", 2, area->DBProcesses->FrameDBGrids},
        {"database sessions", 2, area->DBProcesses->FrameProcessGrids},
        {"users", 3, area->UserProcesses->FrameUserGrids},
        {"user sessions", 3, area->UserProcesses->FrameProcessGrids},
        {"all sessions", 4, area->AllProcesses->FrameProcessGrids},
        {"blocked sessions", 5, area->BlockedProcesses->FrameBlockedProcessesGrids},
        {"session threads", 4, area->AllProcesses->FrameCurrentProcessInfo->FrameThreadGrids},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        area->TabSet1->setCurrentIndex(c.tab);
        if (c.grids == area->AllProcesses->FrameCurrentProcessInfo->FrameThreadGrids)
            area->AllProcesses->FrameCurrentProcessInfo->TabSetProcess->setCurrentIndex(2);
        TStringGrid *grid = c.grids->sgRight;
        ASSERT_TRUE(grid->isVisible());
        Focus(grid);
        const int row = grid->Row(), col = grid->Col();
        Press(Qt::Key_Tab);
        QWidget *next = QApplication::focusWidget();
        EXPECT_NE(next, grid) << "Tab stayed in the grid";
        EXPECT_NE(next, nullptr);
        EXPECT_EQ(grid->Row(), row);
        EXPECT_EQ(grid->Col(), col);
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), grid) << Describe(QApplication::focusWidget());
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);

        int presses = 0;
        while (QApplication::focusWidget() != area->TabSet1 && presses < 40) {
            Press(Qt::Key_Tab);
            ++presses;
        }
        EXPECT_EQ(QApplication::focusWidget(), area->TabSet1) << "the tab bar is never reached";
    }
}

// Every twin grid of the window, in the view that shows it: while its left grid is collapsed (1 px,
// as it starts) Tab and Shift+Tab pass over it, to the right grid and back out; dragged wider, the
// left grid is a Tab stop before the right one and takes a click; collapsed again with the focus
// in it, the focus goes to the right grid.
TEST_F(KeyboardTest, ACollapsedLeftGridIsPassedOverAWidenedOneIsATabStop) {
    TFormMain &w = ActiveWindow();
    TFrameClientArea *area = w.FrameClientArea1;
    QWidget *const views[] = {area->DBProcesses, area->UserProcesses, area->AllProcesses,
                              area->BlockedProcesses};
    const int tabs[] = {2, 3, 4, 5};
    int checked = 0;
    for (TFrameTwinGrids *grids : area->findChildren<TFrameTwinGrids *>()) {
        SCOPED_TRACE(grids->objectName().toStdString() + " of " +
                     grids->parentWidget()->objectName().toStdString());
        int tab = -1;
        for (int i = 0; i < 4; ++i)
            if (views[i]->isAncestorOf(grids)) tab = tabs[i];
        ASSERT_GE(tab, 0) << "a twin grid in no view";
        area->TabSet1->setCurrentIndex(tab);
        for (QWidget *p = grids->parentWidget(); p; p = p->parentWidget())
            if (auto *pane = qobject_cast<TFrameProcessInfo *>(p))
                pane->TabSetProcess->setCurrentIndex(2);  // "Threads"
        TStringGrid *left = grids->sgLeft, *right = grids->sgRight;
        ASSERT_TRUE(right->isVisible());
        ASSERT_EQ(left->width(), 1);
        QWidget *before = TabStopBefore(grids);
        ASSERT_NE(before, nullptr);
        SCOPED_TRACE("before the grids: " + Describe(before));

        Focus(before);
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), right) << Describe(QApplication::focusWidget());
        Focus(right);
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), before) << Describe(QApplication::focusWidget());

        DragSplitter(grids, 120);
        ASSERT_GT(left->width(), 100);
        Focus(before);
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), left) << Describe(QApplication::focusWidget());
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), right) << Describe(QApplication::focusWidget());
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), left) << Describe(QApplication::focusWidget());
        Focus(before);
        QTest::mouseClick(left->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 8));
        EXPECT_EQ(QApplication::focusWidget(), left) << Describe(QApplication::focusWidget());

        // Collapsed again as a stored layout or a program sets it, without a drag.
        grids->Splitter1->setSizes({1, grids->Splitter1->width()});
        ASSERT_EQ(left->width(), 1);
        EXPECT_EQ(QApplication::focusWidget(), right) << Describe(QApplication::focusWidget());
        Focus(before);
        Press(Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), right) << Describe(QApplication::focusWidget());
        ++checked;
    }
    EXPECT_EQ(checked, 11);  // the views' lists, their detail panes' threads
}

// From focus in a grid, a list or a text box, the tab keys walk the tabs round both ends; focus
// that was in the view going away goes into the view shown.
TEST_F(KeyboardTest, TheTabKeysSwitchTheViewsFromAnywhereInTheWindow) {
    TFormMain &w = ActiveWindow();
    TFrameClientArea *area = w.FrameClientArea1;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        int step;
    } keys[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, -1},  // as a keyboard sends it
        {Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, -1},
        {Qt::Key_PageDown, Qt::ControlModifier, 1},
        {Qt::Key_PageUp, Qt::ControlModifier, -1},
    };
    TFrameAllProcesses *all = area->AllProcesses;
    QWidget *const starts[] = {all->FrameProcessGrids->sgRight,
                               all->FrameCurrentProcessInfo->MemoCommandText,
                               w.FrameServerList1->ListBoxAllServers, area->TabSet1};
    for (QWidget *start : starts) {
        for (const auto &k : keys) {
            SCOPED_TRACE(Describe(start) + " key " + std::to_string(k.key) + " modifiers " +
                         std::to_string(int(k.modifiers)));
            area->TabSet1->setCurrentIndex(4);
            Focus(start);
            int expected = 4;
            for (int i = 0; i < 7; ++i) {  // once round and one tab more
                Press(k.key, k.modifiers);
                expected = (expected + k.step + 6) % 6;
                ASSERT_EQ(area->TabSet1->currentIndex(), expected) << "press " << i;
                QWidget *focus = QApplication::focusWidget();
                ASSERT_NE(focus, nullptr);
                EXPECT_TRUE(focus->isVisible()) << Describe(focus);
            }
        }
    }

    // Focus in a view goes to the view shown, and back to where it was when that view returns.
    area->TabSet1->setCurrentIndex(4);
    Focus(all->FrameProcessGrids->sgRight);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(area->BlockedProcesses->isAncestorOf(QApplication::focusWidget()))
        << Describe(QApplication::focusWidget());
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(area->ServerSmallGraphs->isAncestorOf(QApplication::focusWidget()))
        << Describe(QApplication::focusWidget());
    area->TabSet1->setCurrentIndex(4);
    Focus(all->FrameProcessGrids->sgRight);
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), all->FrameProcessGrids->sgRight);
}

// Enter or Return on a known server connects it with its saved logon, as a double-click does; a
// held key connects once.
TEST_F(KeyboardTest, EnterOnAKnownServerConnectsIt) {
    StartSims(2);
    for (int i = 0; i < 2; ++i)
        TKnownServers::SaveLogon(Name(i), false, SqlSimInstances::kLogin, true,
                                 SqlSimInstances::kPassword);
    TFormMain &w = ActiveWindow();
    QListWidget *known = w.FrameServerList1->ListBoxAllServers;
    ASSERT_EQ(known->count(), 2);
    const int keys[] = {Qt::Key_Return, Qt::Key_Enter};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(keys[i]);
        const QList<QListWidgetItem *> items =
            known->findItems(QString::fromStdString(Name(i)), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        known->setCurrentItem(items[0]);
        Focus(known);
        Press(keys[i], keys[i] == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        ASSERT_EQ(w.ConnectedCount(), i + 1);
        EXPECT_EQ(w.Connections[i].ServerName, Name(i));
        EXPECT_TRUE(WaitForPoll(w.Connections[i].ServerInfo));

        // The repeats of a held key connect nothing more.
        QKeyEvent repeat(QEvent::KeyPress, keys[i], Qt::NoModifier, QString(), true);
        QApplication::sendEvent(known, &repeat);
        EXPECT_EQ(w.ConnectedCount(), i + 1);
    }
    EXPECT_EQ(Boxes.Count(), 0);
}
