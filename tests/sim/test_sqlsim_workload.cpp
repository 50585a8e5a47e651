// The simulated workload: repeatable per seed, kills, blocking chains, counters, restart, and
// every value it serves within what its sysprocesses column means.

#include "SimBatchResponder.h"
#include "SimWorkload.h"
#include "TdsTestClient.h"
#include "TdsWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <vector>

namespace {

// The counters' clock of a test: time passes only when the test moves it.
struct TestClock {
    int64_t Ms = 5000000;
    std::function<int64_t()> Reading() {
        return [this] { return Ms; };
    }
};

SimWorkloadConfig Config(uint64_t seed, int users = 30, TestClock *clock = nullptr) {
    SimWorkloadConfig c;
    c.Seed = seed;
    c.UserSessions = users;
    c.ChurnPercent = 5;
    if (clock) c.ClockMs = clock->Reading();
    return c;
}

SimCounters CountersOf(const SimWorkload &w) {
    SimCounters c;
    w.Read([&](const std::map<int, SimSession> &, const SimCounters &k) { c = k; });
    return c;
}

// Everything of a poll that does not come from the wall clock.
std::string Fingerprint(const SimWorkload &w) {
    std::ostringstream o;
    w.Read([&](const std::map<int, SimSession> &sessions, const SimCounters &c) {
        o << c.CpuBusy << ' ' << c.Idle << ' ' << c.PackReceived << ' ' << c.PackSent << ' '
          << c.PacketErrors << ' ' << c.TotalRead << ' ' << c.TotalWrite << ' ' << c.TotalErrors
          << '\n';
        for (const auto &e : sessions) {
            const SimSession &s = e.second;
            o << s.Spid << '/' << s.ExtraContexts << '/' << s.Dbid << '/' << s.Login << '/'
              << s.Host << '/' << s.Program << '/' << s.Cmd << '/' << s.Status << '/' << s.Blocked
              << '/' << s.OpenTran << '/' << s.WaitTime << '/' << s.Cpu << '/' << s.PhysicalIo
              << '/' << s.LastWaitType << '/' << s.InputBuffer << '\n';
        }
    });
    return o.str();
}

TEST(SimWorkload, SameSeedGivesSamePolls) {
    TestClock clock;  // the polls come at the same clock readings
    SimWorkload a(Config(42, 30, &clock)), b(Config(42, 30, &clock)), other(Config(43, 30, &clock));
    EXPECT_EQ(Fingerprint(a), Fingerprint(b));
    bool differed = Fingerprint(a) != Fingerprint(other);
    for (int poll = 0; poll < 20; ++poll) {
        clock.Ms += 1000;
        a.Step();
        b.Step();
        other.Step();
        ASSERT_EQ(Fingerprint(a), Fingerprint(b)) << "poll " << poll;
        differed = differed || Fingerprint(a) != Fingerprint(other);
    }
    EXPECT_TRUE(differed);
}

TEST(SimWorkload, SystemSessionsStartWithTheServer) {
    SimWorkload w(Config(1));
    const int64_t start = w.StartTimeMs();
    EXPECT_EQ(w.EarliestLoginMs(), start);
    w.Read([&](const std::map<int, SimSession> &sessions, const SimCounters &) {
        for (const auto &e : sessions) {
            const SimSession &s = e.second;
            if (s.Spid <= 25) {
                EXPECT_TRUE(s.System) << s.Spid;
                EXPECT_EQ(s.LoginTimeMs, start) << s.Spid;
                EXPECT_TRUE(s.Dbid == 0 || s.Dbid == 1) << s.Spid;
            } else {
                EXPECT_GE(s.Spid, 51);
                EXPECT_GT(s.LoginTimeMs, start) << s.Spid;
                EXPECT_GE(s.LastBatchMs, s.LoginTimeMs) << s.Spid;
            }
        }
    });
}

TEST(SimWorkload, KillTellsSystemUnknownAndUserSessionsApart) {
    SimWorkload w(Config(5));
    const int client = w.AddClient({"sa", "HOSTX", "VORNIXMonitor", "4242"}, 77);
    ASSERT_GT(client, 0);
    const struct {
        int spid;
        SimKillResult result;
        bool wasClient;
        bool goneAfter;
    } cases[] = {
        {2, SimKillResult::System, false, false},    {30000, SimKillResult::Unknown, false, true},
        {51, SimKillResult::Killed, false, true},    {51, SimKillResult::Unknown, false, true},
        {client, SimKillResult::Killed, true, true},
    };
    for (const auto &c : cases) {
        bool wasClient = true;
        EXPECT_EQ(w.Kill(c.spid, &wasClient), c.result) << c.spid;
        EXPECT_EQ(wasClient, c.wasClient) << c.spid;
        SimSession s;
        EXPECT_EQ(!w.Find(c.spid, s), c.goneAfter) << c.spid;
    }
}

TEST(SimWorkload, ReusedSpidIsNotRemovedByTheOldConnection) {
    SimWorkloadConfig c = Config(3, 0);
    c.BlockingChains = 0;
    SimWorkload w(c);
    const int first = w.AddClient({"sa", "H1", "p", "1"}, 1);
    ASSERT_EQ(w.Kill(first), SimKillResult::Killed);
    const int second = w.AddClient({"sa", "H2", "p", "2"}, 2);
    ASSERT_EQ(first, second);
    w.RemoveClient(first, 1);  // the killed connection ends late
    SimSession s;
    ASSERT_TRUE(w.Find(second, s));
    EXPECT_EQ(s.Host, "H2");
}

TEST(SimWorkload, AKilledSessionIsRefilledByTheNextStepUnlessItEndedForGood) {
    SimWorkloadConfig c = Config(4, 10);
    c.ChurnPercent = 0;
    c.BlockingChains = 0;
    SimWorkload w(c);
    const size_t full = w.SessionCount();
    for (bool forGood : {false, true}) {
        ASSERT_EQ(w.Kill(51, nullptr, forGood), SimKillResult::Killed) << forGood;
        w.Step();
        EXPECT_EQ(w.SessionCount(), forGood ? full - 1 : full) << forGood;
    }
}

TEST(SimWorkload, BlockingChainWaitsGrowAndEnd) {
    SimWorkloadConfig c = Config(9, 20);
    c.BlockingChains = 0;
    c.ChurnPercent = 0;
    SimWorkload w(c);
    const int head = w.StartBlockingChain(3);
    ASSERT_GT(head, 0);
    auto blockedBy = [&](std::map<int, int64_t> &waits) {
        waits.clear();
        w.Read([&](const std::map<int, SimSession> &sessions, const SimCounters &) {
            for (const auto &e : sessions)
                if (e.second.Blocked != 0) {
                    waits[e.first] = e.second.WaitTime;
                    EXPECT_EQ(e.second.LastWaitType.rfind("LCK_M_", 0), 0u);
                    EXPECT_FALSE(e.second.WaitResource.empty());
                }
        });
    };
    SimSession h;
    ASSERT_TRUE(w.Find(head, h));
    EXPECT_EQ(h.OpenTran, 1);
    EXPECT_EQ(h.Blocked, 0);
    std::map<int, int64_t> before, after;
    blockedBy(before);
    EXPECT_EQ(before.size(), 3u);
    w.Step();
    blockedBy(after);
    ASSERT_EQ(after.size(), 3u);
    for (const auto &e : before) EXPECT_EQ(after[e.first], e.second + 1000) << e.first;

    // Killing the head frees those that waited on it.
    ASSERT_EQ(w.Kill(head), SimKillResult::Killed);
    blockedBy(after);
    EXPECT_LT(after.size(), 3u);
    for (const auto &e : after) EXPECT_NE(e.second, head);
    w.EndBlockingChains();
    blockedBy(after);
    EXPECT_TRUE(after.empty());
}

TEST(SimWorkload, CountersAdvanceBySecondsAtTheLoad) {
    TestClock clock;
    SimWorkload w(Config(4, 30, &clock));
    const struct {
        int load;
        int64_t busyPerSecond;  // of 32 ticks a second
    } cases[] = {{0, 0}, {50, 16}, {100, 32}, {25, 8}};
    for (const auto &c : cases) {
        w.SetCpuLoad(c.load);
        const SimCounters before = CountersOf(w);
        clock.Ms += 1000;
        w.Step();
        const SimCounters after = CountersOf(w);
        EXPECT_EQ(after.CpuBusy - before.CpuBusy, c.busyPerSecond) << c.load;
        EXPECT_EQ(after.Idle - before.Idle, 32 - c.busyPerSecond) << c.load;
        EXPECT_GT(after.PackReceived, before.PackReceived);
        EXPECT_GT(after.PackSent, before.PackSent);
        EXPECT_GT(after.TotalRead, before.TotalRead);
        EXPECT_GE(after.TotalWrite, before.TotalWrite);
        EXPECT_GE(after.PacketErrors, before.PacketErrors);
    }
    // The moving load stays a percentage.
    w.SetCpuLoad(-1);
    for (int i = 0; i < 200; ++i) {
        clock.Ms += 1000;
        w.Step();
        EXPECT_GE(w.CpuLoad(), 0);
        EXPECT_LE(w.CpuLoad(), 100);
    }
}

// The time a series of steps covers, however it is cut: one long step, many short ones, steps
// with no time between them. The counters grow by the time, and what a short step leaves short of
// a whole unit adds up over the next ones.
TEST(SimWorkload, CountersGrowByTheTimeElapsedHoweverItIsCutIntoSteps) {
    constexpr int64_t kLoad = 40;
    // Each counter's growth a second with no user session running at a fixed load: the least
    // and the most the workload draws (evenly between them), the errors' in thousandths.
    const struct {
        const char *name;
        int64_t SimCounters::*counter;
        int64_t least, most, scale;
    } counters[] = {
        {"packets received", &SimCounters::PackReceived, 5 + kLoad / 2, 40 + kLoad / 2, 1},
        {"packets sent", &SimCounters::PackSent, 5 + kLoad / 2, 60 + kLoad / 2, 1},
        {"reads", &SimCounters::TotalRead, 20 * (kLoad + 5) / 10, 80 * (kLoad + 5) / 10, 1},
        {"writes", &SimCounters::TotalWrite, 5 * (kLoad + 5) / 20, 30 * (kLoad + 5) / 20, 1},
        {"packet errors", &SimCounters::PacketErrors, 0, 20, 1000},
        {"IO errors", &SimCounters::TotalErrors, 0, 10, 1000},
    };
    const struct {
        const char *name;
        int times;
        std::vector<int64_t> stepsMs;  // taken `times` times over
    } cuts[] = {
        {"3 s in one step", 1, {3000}},
        {"3 s in three steps of 1 s", 3, {1000}},
        {"3 s in steps of 1 ms", 3000, {1}},
        {"3 s in steps of 0 and 2 ms", 1500, {0, 2}},
        {"3 s in uneven steps", 1, {7, 993, 1500, 0, 500}},
        {"2,000 s in one step", 1, {2000000}},
        {"2,000 s in steps of 1 s", 2000, {1000}},
        {"2,000 s in steps of 1.98 s and 20 ms", 1000, {1980, 20}},
        {"2,000 s in steps of 10 ms", 200000, {10}},
    };
    for (const auto &cut : cuts) {
        SCOPED_TRACE(cut.name);
        TestClock clock;
        SimWorkloadConfig config = Config(21, 0, &clock);  // no session runs: the least spread
        config.BlockingChains = 0;
        SimWorkload w(config);
        w.SetCpuLoad(static_cast<int>(kLoad));
        const SimCounters before = CountersOf(w);
        int64_t totalMs = 0, steps = 0;
        for (int i = 0; i < cut.times; ++i)
            for (const int64_t ms : cut.stepsMs) {
                clock.Ms += ms;
                totalMs += ms;
                ++steps;
                w.Step();
            }
        const SimCounters after = CountersOf(w);

        // 32 ticks a second, as many busy as the load says: exactly, however the time was cut.
        const int64_t ticks = totalMs * 32 / 1000;
        EXPECT_EQ(after.CpuBusy - before.CpuBusy + after.Idle - before.Idle, ticks);
        EXPECT_EQ(after.CpuBusy - before.CpuBusy, ticks * kLoad / 100);

        for (const auto &c : counters) {
            const int64_t grown = after.*c.counter - before.*c.counter;
            EXPECT_GE(grown, c.least * totalMs / (1000 * c.scale)) << c.name;
            EXPECT_LE(grown, c.most * totalMs / (1000 * c.scale)) << c.name;
            // Over a thousand steps and more the draws even out to their middle.
            if (steps >= 1000) {
                const double expected = (c.least + c.most) / 2.0 * totalMs / (1000.0 * c.scale);
                EXPECT_NEAR(static_cast<double>(grown), expected, expected / 10 + 1) << c.name;
            }
        }
    }
}

// When the first step after the counters were set up counts from, and what a clock that jumps
// does: the rows run in order on one workload.
TEST(SimWorkload, TheCountersCountFromWhenTheyWereSetUpAndNeverBack) {
    TestClock clock;
    SimWorkload w(Config(22, 10, &clock));
    w.SetCpuLoad(25);
    constexpr int64_t kDayMs = 24LL * 3600 * 1000;
    const struct {
        const char *what;
        int64_t beforeRestartMs;  // -1: no restart
        int64_t moveMs;           // then the clock moves so, and a step follows
        int64_t ticks;
    } cases[] = {
        {"the first step counts from the construction", -1, 2000, 64},
        {"a step at once after another counts no time", -1, 0, 0},
        {"a clock gone back counts no time", -1, -5000, 0},
        {"the next step counts from where it went back to", -1, 1000, 32},
        {"the first step after a restart counts from the restart", 7000, 1000, 32},
        {"a step right after a restart counts no time", 3000, 0, 0},
        {"a leap of the clock by a year counts as one day", -1, 365 * kDayMs, kDayMs * 32 / 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.beforeRestartMs >= 0) {
            clock.Ms += c.beforeRestartMs;
            w.Restart();  // the load stays as set
        }
        const SimCounters before = CountersOf(w);
        clock.Ms += c.moveMs;
        w.Step();
        const SimCounters after = CountersOf(w);
        EXPECT_EQ(after.CpuBusy - before.CpuBusy, c.ticks / 4);
        EXPECT_EQ(after.Idle - before.Idle, c.ticks - c.ticks / 4);
        EXPECT_EQ(after.PackReceived > before.PackReceived, c.ticks > 0);
        EXPECT_EQ(after.TotalRead > before.TotalRead, c.ticks > 0);
    }
}

// Every value of a session, to compare two.
std::string Describe(const SimSession &s) {
    std::ostringstream o;
    o << s.Spid << '/' << s.ExtraContexts << '/' << s.Dbid << '/' << s.Login << '/' << s.Host << '/'
      << s.Program << '/' << s.NtDomain << '/' << s.NtUser << '/' << s.NetAddress << '/'
      << s.NetLibrary << '/' << s.HostProcess << '/' << s.Cmd << '/' << s.Status << '/'
      << s.LastWaitType << '/' << s.WaitResource << '/' << s.Blocked << '/' << s.OpenTran << '/'
      << s.WaitTime << '/' << s.Cpu << '/' << s.MemUsage << '/' << s.PhysicalIo << '/'
      << s.LoginTimeMs << '/' << s.LastBatchMs << '/' << s.EventType << '/' << s.InputBuffer << '/'
      << s.HasHandle << '/' << s.SqlText << '/' << s.StmtStart << '/' << s.StmtEnd << '/'
      << s.ObjectName << '/' << s.Encrypted;
    return o.str();
}

TEST(SimWorkload, APlacedSessionStaysExactlyAsGiven) {
    SimWorkloadConfig config = Config(11, 30);
    config.ChurnPercent = 100;  // every simulated session is replaced at every step
    SimWorkload w(config);
    const int client = w.AddClient({"sa", "H", "VORNIXMonitor", "1"}, 9);
    SimSession given;
    given.Spid = 60;  // a simulated session's spid: it makes way
    given.Dbid = 6;
    given.Login = "placed";
    given.Host = "PLACEDHOST";
    given.Cmd = "SELECT";
    given.Status = "runnable";
    given.Blocked = 61;
    given.Cpu = 1234;
    given.MemUsage = 56;
    given.PhysicalIo = 789;
    given.WaitTime = 10;
    given.LoginTimeMs = w.StartTimeMs() + 5000;
    given.LastBatchMs = w.StartTimeMs() + 6000;
    given.HasHandle = true;
    given.SqlText = given.InputBuffer = "SELECT 42";
    ASSERT_TRUE(w.PlaceSession(given));
    EXPECT_EQ(w.SessionCount(), 25u + 30u + 2u);  // not one of the simulated user sessions

    for (int step = 0; step < 30; ++step) {
        w.Step();
        if (step == 10) {
            ASSERT_GT(w.StartBlockingChain(3), 0);
        }
        if (step == 20) w.Kill(61);  // the session it names as its blocker ends
        SimSession now;
        ASSERT_TRUE(w.Find(60, now)) << "step " << step;
        ASSERT_EQ(Describe(now), Describe(given)) << "step " << step;
    }
    EXPECT_EQ(w.SessionCount(), 25u + 30u + 2u);

    // Not in place of a system session or a client, nor outside the user spids.
    for (int spid : {5, client, 50, 32768}) {
        SimSession other = given;
        other.Spid = spid;
        EXPECT_FALSE(w.PlaceSession(other)) << spid;
    }
    SimSession clientNow;
    ASSERT_TRUE(w.Find(client, clientNow));
    EXPECT_TRUE(clientNow.Client);

    // Placed again it takes the new values; killed it is gone and not refilled.
    given.Cpu = 4321;
    ASSERT_TRUE(w.PlaceSession(given));
    SimSession now;
    ASSERT_TRUE(w.Find(60, now));
    EXPECT_EQ(now.Cpu, 4321);
    EXPECT_EQ(w.Kill(60), SimKillResult::Killed);
    w.Step();
    EXPECT_EQ(w.SessionCount(), 25u + 30u + 1u);
}

TEST(SimWorkload, HeldCountersGrowByExactlyTheirStepUntilARestart) {
    TestClock clock;
    SimWorkload w(Config(12, 30, &clock));
    w.SetCpuLoad(-1);  // the moving load no longer moves them
    const SimCounters start{1000, 2000, 3000, 4000, 5, 6000, 7000, 8};
    const SimCounters step{30, 90, 200, 100, 3, 400, 500, 6};
    w.HoldCounters(start, step);
    for (int poll = 0; poll <= 20; ++poll) {
        const SimCounters c = CountersOf(w);
        EXPECT_EQ(c.CpuBusy, start.CpuBusy + poll * step.CpuBusy) << poll;
        EXPECT_EQ(c.Idle, start.Idle + poll * step.Idle) << poll;
        EXPECT_EQ(c.PackReceived, start.PackReceived + poll * step.PackReceived) << poll;
        EXPECT_EQ(c.PackSent, start.PackSent + poll * step.PackSent) << poll;
        EXPECT_EQ(c.PacketErrors, start.PacketErrors + poll * step.PacketErrors) << poll;
        EXPECT_EQ(c.TotalRead, start.TotalRead + poll * step.TotalRead) << poll;
        EXPECT_EQ(c.TotalWrite, start.TotalWrite + poll * step.TotalWrite) << poll;
        EXPECT_EQ(c.TotalErrors, start.TotalErrors + poll * step.TotalErrors) << poll;
        clock.Ms += poll % 3 * 1500;  // however much time passes
        w.Step();
    }
    // A restarted server counts afresh, by its load and the time again.
    w.Restart();
    w.SetCpuLoad(50);
    const SimCounters before = CountersOf(w);
    clock.Ms += 1000;
    w.Step();
    const SimCounters after = CountersOf(w);
    EXPECT_EQ(after.CpuBusy - before.CpuBusy, 16);
    EXPECT_EQ(after.Idle - before.Idle, 16);
}

TEST(SimWorkload, RestartGivesNewStartAndNewSessions) {
    SimWorkload w(Config(8));
    const int64_t oldStart = w.StartTimeMs();
    w.AddClient({"sa", "H", "p", "1"}, 5);
    w.Restart();
    EXPECT_GT(w.StartTimeMs(), oldStart);
    EXPECT_EQ(w.EarliestLoginMs(), w.StartTimeMs());
    const int64_t start = w.StartTimeMs();
    w.Read([&](const std::map<int, SimSession> &sessions, const SimCounters &) {
        for (const auto &e : sessions) {
            EXPECT_FALSE(e.second.Client) << e.first;
            EXPECT_GE(e.second.LoginTimeMs, start) << e.first;
        }
    });
}

TEST(SimWorkload, SessionCountFollowsTheSetting) {
    SimWorkloadConfig c = Config(2, 10);
    c.BlockingChains = 0;
    SimWorkload w(c);
    const struct { int users; } cases[] = {{10000}, {500}, {0}, {40}};
    for (const auto &k : cases) {
        w.SetUserSessions(k.users);
        EXPECT_EQ(w.SessionCount(), static_cast<size_t>(25 + k.users));
        w.Step();  // churn replaces, it does not shrink or grow
        EXPECT_EQ(w.SessionCount(), static_cast<size_t>(25 + k.users));
    }
}

// One poll's result of the process query as sqlsim sends it, read back from the token stream.
TdsTestResultSet ServedProcessRows(const SimWorkload &w) {
    constexpr uint32_t kTds74 = 0x74000004;
    TdsWriter out(kTds74);
    SimBatchResponder::WriteProcessRows(w, out);
    TdsTestReply reply;
    if (!TdsTestClient::Parse(out.Bytes(), kTds74, reply) || reply.Results.size() != 1) return {};
    return reply.Results[0];
}

const char *const kCounterColumns[] = {"cpubusy",    "cpuidle",   "packreceived", "packsent",
                                       "packerrors", "totalread", "totalwrite",   "totalerrors"};
constexpr size_t kCounterCount = std::size(kCounterColumns);

// One served row, its numbers read.
struct ServedRow {
    ServedRow(const TdsTestResultSet &result, const std::vector<std::string> &row) {
        auto text = [&](const char *column) -> const std::string & {
            return row[static_cast<size_t>(result.Column(column))];
        };
        auto number = [&](const char *column) { return std::stoll(text(column)); };
        Spid = number("spid");
        Ecid = number("ecid");
        Blocked = number("blocked");
        Cpu = number("cpu_usage");
        MemUsage = number("memusage");
        PhysicalIo = number("physical_io");
        OpenTran = number("open_tran");
        WaitTime = number("waittime");
        for (size_t k = 0; k < kCounterCount; ++k) Counters[k] = number(kCounterColumns[k]);
        Database = text("databasename");
        Login = text("loginame");
        NetAddress = text("net_address");
        Status = text("status");
        Cmd = text("cmd");
        LoginTime = text("login_time");
        LastBatch = text("last_batch");
        LastWaitType = text("lastwaittype");
        WaitResource = text("waitresource");
        HostProcess = text("hostprocess");
        ServerTime = text("servertime");
    }
    int64_t Spid, Ecid, Blocked, Cpu, MemUsage, PhysicalIo, OpenTran, WaitTime;
    int64_t Counters[kCounterCount];
    std::string Database, Login, NetAddress, Status, Cmd, LoginTime, LastBatch, LastWaitType,
        WaitResource, HostProcess, ServerTime;  // date-times as "YYYY-MM-DD HH:MM:SS.mmm"

    // A session is its spid for as long as it is logged in: a new login may take the id again.
    std::string Session() const {
        return std::to_string(Spid) + "|" + LoginTime + "|" + Login + "|" + HostProcess;
    }
};

// A session's wait on another one, as last served.
struct ServedWait {
    int64_t Blocked;      // the spid waited on
    std::string Blocker;  // that session, as ServedRow::Session names it
    int64_t WaitTime;
};

// What the rules of one row see of its poll and of the polls before.
struct ServedPoll {
    std::map<int64_t, const ServedRow *> Sessions;  // the main thread's row of each session
    std::string ServerStart;                        // the system sessions' login time
    std::map<std::string, std::pair<int64_t, int64_t>> *Earlier;  // CPU and IO last served
    std::map<std::string, ServedWait> *Waits;                     // by the waiting session
};

bool AllOf(const std::string &s, int (*is)(int)) {
    return std::all_of(s.begin(), s.end(), [is](unsigned char c) { return is(c) != 0; });
}

TEST(SimWorkload, EveryServedValueStaysWithinWhatItsColumnMeansOverALongRun) {
    struct Rule {
        const char *column;
        const char *meaning;
        std::function<bool(const ServedRow &, const ServedPoll &)> holds;
    };
    const std::set<std::string> databases = {"<SystemProcess>", "master",    "tempdb",
                                             "model",           "msdb",      "Sales",
                                             "Inventory",       "Reporting", "HR"};
    const std::set<std::string> statuses = {"background", "sleeping", "runnable", "suspended"};
    const Rule rules[] = {
        {"spid", "a session id, 1 to 32767",
         [](const ServedRow &r, const ServedPoll &) { return r.Spid >= 1 && r.Spid <= 32767; }},
        {"databasename", "a database of the server, or none for a system task",
         [&](const ServedRow &r, const ServedPoll &) { return databases.count(r.Database) == 1; }},
        {"loginame", "the login, never empty",
         [](const ServedRow &r, const ServedPoll &) { return !r.Login.empty(); }},
        {"net_address", "a MAC address of 12 hex digits, or empty",
         [](const ServedRow &r, const ServedPoll &) {
             return r.NetAddress.empty() ||
                    (r.NetAddress.size() == 12 && AllOf(r.NetAddress, isxdigit));
         }},
        {"status", "one of the states sysprocesses reports",
         [&](const ServedRow &r, const ServedPoll &) { return statuses.count(r.Status) == 1; }},
        {"cmd", "the command, never empty",
         [](const ServedRow &r, const ServedPoll &) { return !r.Cmd.empty(); }},
        {"blocked", "0, or another session of the same result (a parallel thread's 0)",
         [](const ServedRow &r, const ServedPoll &p) {
             if (r.Ecid != 0) return r.Blocked == 0;
             return r.Blocked == 0 || (r.Blocked != r.Spid && p.Sessions.count(r.Blocked) == 1);
         }},
        {"blocked",
         "the session that the wait began on, for the whole wait (one that ended is "
         "waited on no more)",
         [](const ServedRow &r, const ServedPoll &p) {
             if (r.Ecid != 0) return true;
             if (r.Blocked == 0) {
                 p.Waits->erase(r.Session());
                 return true;
             }
             const auto blocker = p.Sessions.find(r.Blocked);
             if (blocker == p.Sessions.end()) return false;
             const ServedWait now{r.Blocked, blocker->second->Session(), r.WaitTime};
             auto [last, began] = p.Waits->emplace(r.Session(), now);
             // A wait on another spid, or one counted from 0 again, is a new wait.
             began = began || last->second.Blocked != r.Blocked ||
                     r.WaitTime < last->second.WaitTime;
             const bool same = began || last->second.Blocker == now.Blocker;
             last->second = now;
             return same;
         }},
        {"login_time", "not before the server started, not after its clock",
         [](const ServedRow &r, const ServedPoll &p) {
             return r.LoginTime >= p.ServerStart && r.LoginTime <= r.ServerTime;
         }},
        {"last_batch", "not before the login, not after the server's clock",
         [](const ServedRow &r, const ServedPoll &) {
             return r.LastBatch >= r.LoginTime && r.LastBatch <= r.ServerTime;
         }},
        {"cpu_usage, physical_io", "CPU and IO since the login: 0 or more, never less than before",
         [](const ServedRow &r, const ServedPoll &p) {
             if (r.Cpu < 0 || r.PhysicalIo < 0) return false;
             if (r.Ecid != 0) return true;  // parallel threads come and go
             auto &last = (*p.Earlier)[r.Session()];
             const bool grew = r.Cpu >= last.first && r.PhysicalIo >= last.second;
             last = {r.Cpu, r.PhysicalIo};
             return grew;
         }},
        {"memusage", "pages held: a user session 2 or more, a system one 0 or more, a thread 0",
         [](const ServedRow &r, const ServedPoll &) {
             if (r.Ecid != 0) return r.MemUsage == 0;
             return r.MemUsage >= (r.Spid > 50 ? 2 : 0);
         }},
        {"open_tran", "open transactions, 0 or more",
         [](const ServedRow &r, const ServedPoll &) { return r.OpenTran >= 0; }},
        {"waittime", "milliseconds of the current wait: 0 or more, more than 0 while blocked",
         [](const ServedRow &r, const ServedPoll &) {
             return r.WaitTime >= 0 && (r.Blocked == 0 || r.WaitTime > 0);
         }},
        {"lastwaittype", "never empty; a lock wait while blocked",
         [](const ServedRow &r, const ServedPoll &) {
             return !r.LastWaitType.empty() &&
                    (r.Blocked == 0 || r.LastWaitType.rfind("LCK_M_", 0) == 0);
         }},
        {"waitresource", "the resource waited for while blocked",
         [](const ServedRow &r, const ServedPoll &) {
             return r.Blocked == 0 || !r.WaitResource.empty();
         }},
        {"hostprocess", "the client's process id, or empty",
         [](const ServedRow &r, const ServedPoll &) { return AllOf(r.HostProcess, isdigit); }},
        {"servertime", "the server's clock",
         [](const ServedRow &r, const ServedPoll &) { return r.ServerTime != "NULL"; }},
    };

    for (const uint64_t seed : {3u, 17u, 42u}) {
        TestClock clock;  // a poll a second: the counters grow at every step
        SimWorkloadConfig config = Config(seed, 20, &clock);
        config.SystemSessions = 5;  // they barely move: a few stand for all
        SimWorkload w(config);
        int client = w.AddClient({"sa", "MONITORHOST", "VORNIXMonitor", "4242"}, 1);
        int head = 0;
        std::map<std::string, std::pair<int64_t, int64_t>> earlier;
        std::map<std::string, ServedWait> waits;
        int64_t lastCounters[kCounterCount] = {};
        for (int step = 1; step <= 3000; ++step) {
            // What a monitor and its user do now and then: the monitor's own batches, a chain of
            // blocked sessions started, its head killed, the server restarted (the monitor then
            // logs in again; a restart is checked right after it, when little time has passed).
            if (step % 1000 == 950) {
                w.Restart();
                client = w.AddClient({"sa", "MONITORHOST", "VORNIXMonitor", "4242"}, 1);
                head = 0;
                // Its sessions are all new and its counters start again.
                earlier.clear();
                waits.clear();
                std::fill(std::begin(lastCounters), std::end(lastCounters), 0);
            }
            if (step % 300 == 100) head = w.StartBlockingChain(2 + step / 300 % 3);
            if (step % 300 == 200 && head > 0) w.Kill(head);
            if (step % 7 == 0) w.ClientBatchStarted(client, "SELECT 1");
            if (step % 7 == 1) w.ClientBatchEnded(client);
            clock.Ms += 1000;
            w.Step();
            const TdsTestResultSet served = ServedProcessRows(w);
            const std::string where = "seed " + std::to_string(seed) + ", step " +
                                      std::to_string(step);
            ASSERT_GT(served.Rows.size(), 25u) << where;
            std::vector<ServedRow> rows;
            rows.reserve(served.Rows.size());
            for (const auto &row : served.Rows) rows.emplace_back(served, row);
            ServedPoll poll;
            poll.ServerStart = rows.front().LoginTime;
            poll.Earlier = &earlier;
            poll.Waits = &waits;
            for (const ServedRow &r : rows)
                if (r.Ecid == 0) poll.Sessions[r.Spid] = &r;

            const ServedRow *previous = nullptr;
            for (const ServedRow &r : rows) {
                for (const Rule &rule : rules)
                    ASSERT_TRUE(rule.holds(r, poll))
                        << rule.column << ": " << rule.meaning << "; not so for spid " << r.Spid
                        << " ecid " << r.Ecid << ", " << where;
                // The rows come by session, each session's threads from ecid 0 on.
                ASSERT_TRUE(!previous || r.Spid > previous->Spid
                                ? r.Ecid == 0
                                : r.Spid == previous->Spid && r.Ecid == previous->Ecid + 1)
                    << "spid " << r.Spid << " ecid " << r.Ecid << ", " << where;
                previous = &r;
                // The server-wide counters: the same in every row, never less than before.
                for (size_t k = 0; k < kCounterCount; ++k) {
                    if (&r == &rows.front()) {
                        ASSERT_GE(r.Counters[k], lastCounters[k])
                            << kCounterColumns[k] << ", " << where;
                        lastCounters[k] = r.Counters[k];
                    }
                    ASSERT_EQ(r.Counters[k], lastCounters[k])
                        << kCounterColumns[k] << ", " << where;
                }
            }
        }
    }
}

}  // namespace
