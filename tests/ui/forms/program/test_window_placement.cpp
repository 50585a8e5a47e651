// Where the main window first appears, on screens from a small laptop's to a large one at scale 2:
// the window with its frame lies within the screen's available area and is centred there, every
// menu, toolbar button and tab inside it; it has its designed size (client area 1213 x 866 below
// the menu bar) where that fits, and is cut to the screen in each direction where it does not.
//
// The offscreen platform's screens are fixed when the application object is built, so each screen
// is a run of its own of this program: ScreensFromALaptopsToALargeOne starts one run of
// OnThisScreen per screen, which does the checks (and is skipped in an ordinary run).

#include "ProgramTestSupport.h"

#include "OffscreenScreen.h"
#include "TFrameClientArea.h"
#include "TFrameToolbarButtons.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <string>

namespace {

const char *const kExpectVariable = "KIVRA_TEST_PLACEMENT";  // set in the runs of OnThisScreen
const QSize kDesignedClient(1213, 866);

// "x,y WxH" of a rectangle, for the messages.
std::string Text(const QRect &r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// A part of the window as the screen shows it.
QRect OnScreen(const QWidget *widget, QRect rect) {
    rect.moveTopLeft(widget->mapToGlobal(rect.topLeft()));
    return rect;
}

}  // namespace

class WindowPlacement : public ProgramTest {};

// What KIVRA_TEST_PLACEMENT says of this run's screen: "designed", or which of "width" and
// "height" the window is cut in ("width,height" for both).
TEST_F(WindowPlacement, OnThisScreen) {
    const QString expect = qEnvironmentVariable(kExpectVariable);
    if (expect.isEmpty()) GTEST_SKIP() << "run by ScreensFromALaptopsToALargeOne";
    const bool cutWidth = expect.contains(QLatin1String("width"));
    const bool cutHeight = expect.contains(QLatin1String("height"));

    TFormMain &w = Window();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    const QRect frame = w.frameGeometry();
    const QRect inner = w.geometry();
    SCOPED_TRACE("screen " + Text(area) + ", window frame " + Text(frame) + ", inside " +
                 Text(inner));
    ASSERT_NE(frame, inner) << "the platform gives the window no frame";
    EXPECT_TRUE(area.contains(frame));
    EXPECT_LE((frame.center() - area.center()).manhattanLength(), 2);
    const QSize client = w.centralWidget()->size();
    if (cutWidth)
        EXPECT_EQ(frame.width(), area.width());
    else
        EXPECT_EQ(client.width(), kDesignedClient.width());
    if (cutHeight)
        EXPECT_EQ(frame.height(), area.height());
    else
        EXPECT_EQ(client.height(), kDesignedClient.height());

    // Every menu, toolbar button and tab lies whole within the window's own area.
    for (QAction *menu : w.menuBar()->actions()) {
        const QRect title = OnScreen(w.menuBar(), w.menuBar()->actionGeometry(menu));
        EXPECT_FALSE(title.isEmpty()) << menu->text().toStdString();
        EXPECT_TRUE(inner.contains(title)) << menu->text().toStdString() << " at " << Text(title);
    }
    TFrameToolbarButtons *toolbar = w.FrameToolbarButtons1;
    for (QToolButton *button : toolbar->findChildren<QToolButton *>()) {
        const QRect at = OnScreen(button, button->rect());
        EXPECT_TRUE(button->isVisible()) << button->text().toStdString();
        EXPECT_TRUE(inner.contains(at)) << button->text().toStdString() << " at " << Text(at);
    }
    // The tabs as their bar shows them, each at its whole width.
    QTabBar *tabs = w.FrameClientArea1->TabSet1;
    ASSERT_TRUE(tabs->isVisible());
    ASSERT_EQ(tabs->count(), 6);
    for (int i = 0; i < tabs->count(); ++i) {
        const QRect tab = tabs->tabRect(i) & tabs->rect();
        const QRect shown = OnScreen(tabs, tab);
        EXPECT_EQ(tab.width(), tabs->tabRect(i).width()) << tabs->tabText(i).toStdString();
        EXPECT_GE(tab.height(), tabs->height()) << tabs->tabText(i).toStdString();
        EXPECT_TRUE(inner.contains(shown))
            << tabs->tabText(i).toStdString() << " at " << Text(shown);
    }
}

TEST_F(WindowPlacement, ScreensFromALaptopsToALargeOne) {
    const struct {
        const char *name;
        QSize screen;  // device pixels
        int scale;
        const char *expect;
    } cases[] = {
        {"1024 x 768", {1024, 768}, 1, "width,height"},
        {"laptop 1366 x 768", {1366, 768}, 1, "height"},
        {"1280 x 1024", {1280, 1024}, 1, "designed"},
        {"1920 x 1080", {1920, 1080}, 1, "designed"},
        {"2732 x 1536 at scale 2", {2732, 1536}, 2, "height"},
        {"3840 x 2160 at scale 2", {3840, 2160}, 2, "designed"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        const QString platform = OffscreenScreen::Platform(folder.path(), k.screen, k.scale);
        ASSERT_FALSE(platform.isEmpty());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QString::fromLatin1(kExpectVariable), QString::fromLatin1(k.expect));
        QProcess run;
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=WindowPlacement.OnThisScreen")});
        ASSERT_TRUE(run.waitForFinished(120000)) << "the run on this screen did not end";
        const QByteArray output = run.readAll();
        EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(run.exitCode(), 0) << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.constData();
    }
}
