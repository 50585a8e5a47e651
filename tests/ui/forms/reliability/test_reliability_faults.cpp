// Every fault of sqlsim against one of four connected servers while "All Processes" is shown:
// the window shows the server's state where a user looks for it (the active list's colours, the
// tile's name bar and "Server Disconnected", the large graphs' warning and Reconnect), the other
// three servers go on polling through the fault, and the server recovers. And a restarted server
// alone: what the window shows of it after the Reconnect.

#include "ReliabilitySupport.h"

#include "ADOConnection.h"
#include "DBServerInfoSource.h"
#include "DateTimeText.h"
#include "KivraQueryTexts.h"
#include "TFrameClientArea.h"
#include "TFrameServerGraphsSmall.h"
#include "TestPump.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kFaulty = 1;           // slot and instance of the server under the fault
constexpr int kSlowAnswerMs = 1500;  // above the poll interval of one second

enum class Fault { Drop, PauseResume, Delay, Restart, RefuseDuringReconnect };

struct FaultCase {
    const char *name;
    Fault fault;
    bool lost;  // the fault ends the connection
};

const FaultCase kCases[] = {
    {"Drop", Fault::Drop, true},
    {"PauseThenResume", Fault::PauseResume, false},
    {"DelayAboveThePollInterval", Fault::Delay, false},
    {"Restart", Fault::Restart, true},
    {"RefuseDuringReconnect", Fault::RefuseDuringReconnect, true},
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }

}  // namespace

class FaultTest : public ReliabilityTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void ExpectOthersConnected() {
        for (int slot = 0; slot < 4; ++slot) {
            if (slot == kFaulty) continue;
            SCOPED_TRACE("slot " + std::to_string(slot));
            EXPECT_TRUE(Main().IsServerConnected(slot));
            EXPECT_TRUE(Shown(slot).NoneLost());
        }
    }
};

TEST_P(FaultTest, ShowsTheStateKeepsTheOthersPollingAndRecovers) {
    const FaultCase &c = GetParam();
    ConnectFour(kFaulty);
    CountingFormMain &w = Main();
    SqlSimServer &server = Sims->Server(kFaulty);
    TDBServerInfo *model = w.Connections[kFaulty].ServerInfo;
    ASSERT_TRUE(Shown(kFaulty).NoneLost());
    const QString startBefore = BigLabel("LabelServerStartTime")->text();

    switch (c.fault) {
    case Fault::Drop: server.DropConnections(); break;
    case Fault::PauseResume: {
        // Right after one of its hand-overs, whose refresh has asked the server what it shows:
        // the next call to reach it is the worker's probe. (Paused between a poll's answer and
        // its hand-over, the refresh's request would be what the server holds; it gives up and
        // the driver drops the connection: a lost server, not the held one this case is about.)
        bool paused = false;
        w.AfterUpdate = [&](int slot) {
            if (slot == kFaulty && !paused) server.SetPaused(paused = true);
        };
        ASSERT_TRUE(PumpUntil([&] { return paused; }));
        w.AfterUpdate = nullptr;
        break;
    }
    case Fault::Delay: server.SetDelay(kSlowAnswerMs); break;
    case Fault::Restart: server.Restart(); break;
    case Fault::RefuseDuringReconnect:
        server.SetRefuseConnections(true);
        server.DropConnections();
        break;
    }

    if (c.lost) {
        ASSERT_TRUE(PumpUntil([&] { return !w.IsServerConnected(kFaulty); }));
        const ShownState lost = Shown(kFaulty);
        EXPECT_TRUE(lost.ListRed) << "active list";
        EXPECT_TRUE(lost.TileRed) << "tile's name bar";
        EXPECT_TRUE(lost.TileWarning) << "tile's \"Server Disconnected\"";
        EXPECT_TRUE(lost.BigWarning) << "large graphs' \"Server Disconnected\"";
        EXPECT_TRUE(lost.BigReconnect) << "Reconnect";
        // The others poll on while this one stays lost.
        EXPECT_TRUE(OthersPoll(kFaulty, 3, [&] { return !w.IsServerConnected(kFaulty); }));
    } else {
        // The fault holds the worker's call: the server is not lost, the others poll on, and a
        // paused one takes no poll meanwhile.
        ASSERT_TRUE(PumpUntil([&] { return Sims->InBatch(kFaulty); }));
        const int before = w.PollsOf(model);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(OthersPoll(kFaulty, 3, [&] { return w.IsServerConnected(kFaulty); }));
        std::printf("[ %s ] the other three servers took %lld ms for three polls each\n", c.name,
                    static_cast<long long>(clock.elapsed()));
        if (c.fault == Fault::PauseResume) {
            EXPECT_EQ(w.PollsOf(model), before);
        }
        EXPECT_TRUE(Shown(kFaulty).NoneLost());
    }
    ExpectOthersConnected();

    // Recovery.
    switch (c.fault) {
    case Fault::Drop:
    case Fault::Restart: ClickReconnect(); break;
    case Fault::RefuseDuringReconnect: {
        ClickReconnect();
        ASSERT_EQ(Boxes.Count(), 1) << "the connection error";
        EXPECT_EQ(Boxes.Boxes[0].Caption, TADOConnection::DriverName());
        const ShownState still = Shown(kFaulty);
        EXPECT_TRUE(still.BigWarning && still.BigReconnect && still.ListRed && still.TileWarning);
        server.SetRefuseConnections(false);
        ClickReconnect();
        break;
    }
    case Fault::PauseResume: server.SetPaused(false); break;
    case Fault::Delay:
        ASSERT_TRUE(WaitPolls(kFaulty, 1));
        EXPECT_GE(model->GetStatistic(ssResponseTime, TDBServerInfo::kHistorySize - 1),
                  kSlowAnswerMs);
        EXPECT_EQ(
            Child<QLabel>(w.Connections[kFaulty].Graph, "LabelResponse")->text().toStdString(),
            "ms: " + std::to_string(
                         model->GetStatistic(ssResponseTime, TDBServerInfo::kHistorySize - 1)));
        server.SetDelay(0);
        break;
    }
    EXPECT_TRUE(w.IsServerConnected(kFaulty));
    ASSERT_TRUE(WaitPolls(kFaulty, 2));
    EXPECT_TRUE(Shown(kFaulty).NoneLost());
    ExpectOthersConnected();
    if (c.fault == Fault::Restart) {
        EXPECT_NE(BigLabel("LabelServerStartTime")->text(), startBefore)
            << "the start time of the restarted server";
    }
    EXPECT_EQ(Boxes.Count(), c.fault == Fault::RefuseDuringReconnect ? 1 : 0);
    EXPECT_EQ(w.RefreshesBeforeFirstPoll, 0);
}

INSTANTIATE_TEST_SUITE_P(SqlsimFaults, FaultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase> &info) {
                             return std::string(info.param.name);
                         });

// A server restarted while the connection was lost starts a new series of counters: after the
// Reconnect the tile shows the start time the Reconnect read (the uptime counts from it), and
// no poll shows the CPU at 100% or a rate below 0 (the new server's counters stand far below the
// old one's; held at the old values they would give 100% until they caught up).
class RestartTest : public ReliabilityTest {};

TEST_F(RestartTest, TileShowsTheNewStartTimeAndTheCpuGoesOnAfterReconnect) {
    StartSims(1);
    SqlSimServer &server = Sims->Server(0);
    server.SetCpuLoad(20);
    CountingFormMain &w = Main();
    ASSERT_TRUE(Connect(0));
    w.show();
    w.FrameClientArea1->TabSet1->setCurrentIndex(kAllProcessesTab);
    TDBServerInfo *model = w.Connections[0].ServerInfo;
    ASSERT_TRUE(WaitPolls(0, 3));
    constexpr int kLast = TDBServerInfo::kHistorySize - 1;
    ASSERT_LT(model->GetStatistic(ssCPUBusy, kLast), 100);
    QLabel *tileStart = Child<QLabel>(w.Connections[0].Graph, "labelServerStartTime");
    const std::string startBefore = tileStart->text().toStdString();
    ASSERT_EQ(startBefore, kivra::DateTimeToStr(model->GetServerStartTime()));

    server.Restart();
    ASSERT_TRUE(PumpUntil([&] { return !w.IsServerConnected(0); }));
    std::vector<stStatSample> after;  // each poll's sample once reconnected
    w.AfterUpdate = [&](int slot) {
        if (slot == 0 && !model->Disconnected) after.push_back(model->History[kLast]);
    };
    ClickReconnect();
    ASSERT_TRUE(w.IsServerConnected(0));
    ASSERT_TRUE(WaitPolls(0, 4));
    w.AfterUpdate = nullptr;

    const std::string startAfter = tileStart->text().toStdString();
    EXPECT_NE(startAfter, startBefore);
    EXPECT_EQ(startAfter, kivra::DateTimeToStr(model->GetServerStartTime()));
    EXPECT_EQ(startAfter, BigLabel("LabelServerStartTime")->text().toStdString());
    ASSERT_GE(after.size(), 4u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        const stStatSample &s = after[i];
        SCOPED_TRACE("poll " + std::to_string(i + 1) + " after the Reconnect");
        EXPECT_LT(s.CPUBusy, 100);
        for (int rate :
             {s.PacketsSent, s.PacketsReceived, s.PacketErrors, s.IORead, s.IOWrite, s.IOErrors})
            EXPECT_GE(rate, 0);
    }
    // The new series computes: the last poll shows about the load the server runs at.
    EXPECT_NEAR(after.back().CPUBusy, 20, 5);
    EXPECT_EQ(Child<QLabel>(w.Connections[0].Graph, "LabelCPU")->text().toStdString(),
              "CPU: " + std::to_string(after.back().CPUBusy) + "%");
    EXPECT_EQ(Boxes.Count(), 0);
}
