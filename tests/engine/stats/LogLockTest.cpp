// A log whose lock another program holds (a backup or rotation tool, flock(1), a stopped
// process): no row waits for it beyond a short bound, so the polls of this server and of the
// others go on and every row is written, whole, while the lock is still held; the error log tells
// it once per log, and once more when the lock is had again. A row written without the lock is
// still whole or not at all.

#include "ChildProcess.h"
#include "FileSizeLimit.h"
#include "LogFile.h"
#include "LogsFixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Another process that holds the exclusive lock of each file given until Release(), or at most
// kLongestHoldMs, so that a writer that waits for the lock without a bound is caught by the lock
// being gone when it comes back, rather than by a test that never ends.
class LockHolder {
public:
    static constexpr int kLongestHoldMs = 60000;

    explicit LockHolder(const std::vector<std::string> &paths) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) {
            Problem = std::string("no pipe: ") + std::strerror(errno);
            return;
        }
        std::vector<const char *> names;
        for (const std::string &path : paths) names.push_back(path.c_str());
        Child = ::fork();
        if (Child < 0) {
            Problem = std::string("no child process: ") + std::strerror(errno);
            return;
        }
        if (Child == 0) {
            // Only calls that are safe in the child of a process with threads.
            ::close(ready[0]);
            ::close(release[1]);
            for (const char *name : names) {
                const int fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
                if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            }
            const char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(1);
            struct pollfd wait = {release[0], POLLIN, 0};
            while (::poll(&wait, 1, kLongestHoldMs) < 0 && errno == EINTR) {
            }
            ::_exit(0);  // the locks go with the process
        }
        ::close(ready[1]);
        ::close(release[0]);
        ReleaseFd = release[1];
        char byte = 0;
        ssize_t n;
        while ((n = ::read(ready[0], &byte, 1)) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
        if (n != 1) Problem = "the other process did not get the locks";
    }
    ~LockHolder() { Release(); }

    void Release() {
        if (ReleaseFd >= 0) ::close(ReleaseFd);
        ReleaseFd = -1;
        if (Child > 0)
            while (::waitpid(Child, nullptr, 0) < 0 && errno == EINTR) {
            }
        Child = -1;
    }

    std::string Problem;  // empty once every lock is held

private:
    pid_t Child = -1;
    int ReleaseFd = -1;
};

// Whether another process holds the lock of path: this process cannot have it either.
bool HeldElsewhere(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

std::string CannotLock(const std::string &path) {
    return "The log file " + path +
           " cannot be locked: another program holds its lock. Its rows are written without the "
           "lock until it can be locked again.";
}

std::string LockedAgain(const std::string &path) {
    return "The log file " + path + " can be locked again.";
}

TEST_F(Logs, ALockHeldByAnotherProgramHoldsNoRowBackAndIsToldOnce) {
    Owner.Logs.ServerLogging = true;
    Owner.Logs.SessionLogging = true;
    Owner.Logs.RefreshCount = 0;
    TDBServerInfo beta;  // a second server, whose logs nobody else holds
    beta.Owner = &Owner;
    beta.ServerName = "BETA";
    beta.SetDisconnected(false);
    const TDateTime login = NowValue;
    int steps = 0;
    // Each poll of each server a session goes and another comes: a DISC and a CONN row.
    auto poll = [&] {
        const std::vector<SessionRow> rows = {{51, "alice", login, 10, 2, 3},
                                              {52 + steps % 3, "bob" + std::to_string(steps), login,
                                               500, 7, 1}};
        Poll(*Model, Counters, 1000, rows);
        Poll(beta, Counters, 1000, rows);
        ++steps;
    };
    poll();  // both logs of both servers exist, with their title rows

    LockHolder holder({StatsPath(), SessionsPath()});
    ASSERT_EQ(holder.Problem, "");
    for (int i = 0; i < 8; ++i) poll();
    EXPECT_TRUE(HeldElsewhere(StatsPath()) && HeldElsewhere(SessionsPath()))
        << "the polls waited until the other program let its locks go";
    const std::vector<std::string> whileHeld = {CannotLock(SessionsPath()),
                                                CannotLock(StatsPath())};
    EXPECT_EQ(ErrorLogMessages(), whileHeld);

    holder.Release();
    poll();
    std::vector<std::string> told = whileHeld;
    told.push_back(LockedAgain(SessionsPath()));
    told.push_back(LockedAgain(StatsPath()));
    EXPECT_EQ(ErrorLogMessages(), told);

    // Every row of the held logs is there, whole, as in the logs of the server nobody held.
    const struct {
        std::string held, free;
        std::size_t fields;
    } logs[] = {{StatsPath(), Folder + "/BETA.log", 11},
                {SessionsPath(), Folder + "/BETA_sessions.log", 13}};
    for (const auto &log : logs) {
        SCOPED_TRACE(log.held);
        const std::vector<std::string> held = Lines(ReadFile(log.held));
        const std::vector<std::string> free = Lines(ReadFile(log.free));
        ASSERT_GT(free.size(), 9u);
        ASSERT_EQ(held.size(), free.size());
        for (std::size_t i = 0; i < held.size(); ++i) {
            EXPECT_EQ(Fields(held[i]).size(), log.fields) << "row " << i << ": " << held[i];
            EXPECT_EQ(held[i], free[i]) << "row " << i;
        }
    }
    EXPECT_TRUE(Shown.Boxes.empty());
}

// A row written without the lock that stops short (here at a file size limit) is cut back all the
// same, to where its own append began: the file keeps whole rows only, and takes rows again once
// the limit is lifted.
TEST_F(Logs, ARowWrittenWithoutTheLockIsStillWrittenWholeOrNotAtAll) {
    const std::string path = Folder + "/held.log";
    const std::string title = "Title\r\n", row = std::string(100, 'r') + "\r\n";
    LockHolder holder({path});
    ASSERT_EQ(holder.Problem, "");
    const std::string problem = InChildProcess([&] {
        kivra::IgnoreFileSizeLimitSignal();  // as the program does at start
        std::string said = LimitFileSize(title.size() + 5 * row.size() / 2);
        TLogFile log;
        for (int i = 0; i < 6 && said.empty(); ++i)
            if (log.Append(path, title, row) != (i < 2)) said = "row " + std::to_string(i);
        if (said.empty()) said = LimitFileSize(RLIM_INFINITY);
        if (said.empty() && !log.Append(path, title, row)) said = "the row after the limit";
        return said;
    });
    EXPECT_EQ(problem, "");
    EXPECT_EQ(ReadFile(path), title + row + row + row);
}

}  // namespace
