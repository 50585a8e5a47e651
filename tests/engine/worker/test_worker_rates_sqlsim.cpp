// The rates the engine computes from sqlsim's server-wide counters, through the real driver: a
// server read every second and one read every three seconds show the same network, IO and CPU
// figures, since the counters grow with the time between the polls as a real server's do.

#include "DBServerInfoSource.h"
#include "KivraThreadSource.h"
#include "PolledServer.h"
#include "SqlSimInstances.h"
#include "TestPump.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kLoad = 80;  // the fixed CPU load of every instance, in percent

// A server polled at one interval, with the samples of its polls that computed rates.
struct RatedServer {
    std::unique_ptr<PolledServer> Poller = std::make_unique<PolledServer>();
    std::vector<stStatSample> Samples;
    std::uint32_t BaseTick = 0;  // the model's base when the last poll was handed over
    bool HasBase = false;

    // Keeps the sample of each poll that took a new base after an earlier one: its rates were
    // computed (the first poll only takes a base; one too close after the base keeps it).
    void Watch() {
        Poller->DuringUpdate = [this] {
            const TDBServerInfo *m = Poller->Model();
            if (m->PrevTick == BaseTick && HasBase) return;
            if (HasBase) Samples.push_back(m->History[TDBServerInfo::kHistorySize - 1]);
            HasBase = true;
            BaseTick = m->PrevTick;
        };
    }
};

// The mean of one statistic over the samples of a group of servers.
double Mean(const std::vector<RatedServer> &servers, int stStatSample::*stat, int *count) {
    double sum = 0;
    *count = 0;
    for (const RatedServer &s : servers)
        for (const stStatSample &sample : s.Samples) {
            sum += sample.*stat;
            ++*count;
        }
    return *count ? sum / *count : 0;
}

// The standard deviation of a whole number drawn evenly from lo..hi, times factor.
double EvenSpread(int lo, int hi, double factor) {
    const double n = hi - lo + 1;
    return std::sqrt((n * n - 1) / 12) * factor;
}

}  // namespace

TEST(WorkerRatesSqlsim, AOneAndAThreeSecondIntervalReadTheSameRates) {
    QTemporaryDir dir;  // the error log of a failed poll goes to the working folder
    ASSERT_TRUE(dir.isValid());
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    // No simulated session runs, so what each second adds is drawn from the load alone. Several
    // servers at each interval: every poll at three seconds is one draw of the workload, so the
    // means need many of them to hold still.
    constexpr int kOneSecond = 3, kThreeSeconds = 8, kPollsAtThree = 3;
    SqlSimOptions options;
    options.Workload.UserSessions = 0;
    options.Workload.BlockingChains = 0;
    options.Workload.ChurnPercent = 0;
    SqlSimInstances sims(kOneSecond + kThreeSeconds, options);
    ASSERT_TRUE(sims.Started()) << sims.Error();
    std::vector<RatedServer> atOne(kOneSecond), atThree(kThreeSeconds);
    for (int i = 0; i < sims.Count(); ++i) {
        sims.Server(i).SetCpuLoad(kLoad);
        const bool one = i < kOneSecond;
        RatedServer &s = one ? atOne[static_cast<size_t>(i)]
                             : atThree[static_cast<size_t>(i - kOneSecond)];
        s.Watch();
        ASSERT_TRUE(s.Poller->Connect(sims.ServerName(i), one ? 1 : 3)) << i;
    }
    const bool polled = PumpUntil(
        [&] {
            for (const RatedServer &s : atThree)
                if (static_cast<int>(s.Samples.size()) < kPollsAtThree) return false;
            return true;
        },
        60000);
    for (RatedServer &s : atOne) s.Poller->Stop();
    for (RatedServer &s : atThree) s.Poller->Stop();
    EXPECT_TRUE(PumpUntil([] { return TKivraThread::LiveCount() == 0; }, 40000));
    QDir::setCurrent(previous);
    ASSERT_TRUE(polled) << "the servers polled every three seconds did not poll";

    // What the workload draws for each second at the load: the level and the spread of one draw.
    // A poll's rate is one draw, at either interval; the two means agree within four standard
    // deviations of their difference, a twentieth of the level more for the polls' timing and
    // one for the rates' whole numbers.
    const struct {
        const char *name;
        int stStatSample::*stat;
        double level, spread;
    } rates[] = {
        {"packets received", &stStatSample::PacketsReceived, 22.5 + kLoad / 2,
         EvenSpread(5, 40, 1)},
        {"packets sent", &stStatSample::PacketsSent, 32.5 + kLoad / 2,
         std::hypot(EvenSpread(5, 40, 1), EvenSpread(0, 20, 1))},
        {"reads", &stStatSample::IORead, 50.0 * (kLoad + 5) / 10,
         EvenSpread(20, 80, (kLoad + 5) / 10.0)},
        {"writes", &stStatSample::IOWrite, 17.5 * (kLoad + 5) / 20,
         EvenSpread(5, 30, (kLoad + 5) / 20.0)},
        // 32 ticks a second split by the load: a tick more or less is 3 points at one second.
        {"CPU %", &stStatSample::CPUBusy, kLoad, 0},
    };
    for (const auto &r : rates) {
        int n1 = 0, n3 = 0;
        const double one = Mean(atOne, r.stat, &n1), three = Mean(atThree, r.stat, &n3);
        const double spread = 4 * r.spread * std::sqrt(1.0 / n1 + 1.0 / n3);
        const double tolerance = r.spread > 0 ? spread + r.level / 20 + 1 : 3;
        std::printf(
            "[ rates    ] %-16s 1 s %6.1f (%d polls), 3 s %6.1f (%d polls): level %.1f, "
            "tolerance %.1f\n",
            r.name, one, n1, three, n3, r.level, tolerance);
        EXPECT_GE(n1, kOneSecond * kPollsAtThree * 2) << r.name;
        EXPECT_NEAR(three, one, tolerance) << r.name;
    }
}
