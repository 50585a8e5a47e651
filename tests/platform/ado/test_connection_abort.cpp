// What ends a command that its server no longer answers, on a real loopback TCP connection:
// silence is counted from the command's start or the last data received, whichever is later,
// so a command whose result keeps arriving is never ended however long it runs.
#include "ConnectionAbort.h"
#include "EOleException.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A connected pair of loopback TCP sockets: Client (handed to the abort) and Server.
struct LoopbackPair {
    int Client = -1, Server = -1;
    LoopbackPair() {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&a), len) != 0 ||
            listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
            if (listener >= 0) close(listener);
            return;
        }
        Client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (connect(Client, reinterpret_cast<sockaddr *>(&a), len) == 0)
            Server = accept(listener, nullptr, nullptr);
        close(listener);
    }
    ~LoopbackPair() {
        if (Server >= 0) close(Server);
    }
};

}  // namespace

TEST(ConnectionAbort, EndsARunningCommandOnlyOnceItsConnectionWasSilentForTheLimit) {
    const struct {
        const char *what;
        long long runningMs;  // how long the command has run
        long long limitMs;
        bool ended;
        long long leftAtLeast, leftAtMost;  // when not ended
    } cases[] = {
        {"data came just now, the command runs long", 60000, 5000, false, 4500, 5000},
        {"the command began just now", 0, 5000, false, 5000, 5000},
        {"silent for the limit", 60000, 0, true, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackPair pair;
        ASSERT_GE(pair.Server, 0);
        auto abort = std::make_shared<TConnectionAbort>();
        abort->SetSocket(pair.Client);  // owned from now on
        ASSERT_EQ(send(pair.Server, "x", 1, MSG_NOSIGNAL), 1);
        char byte = 0;
        ASSERT_EQ(recv(pair.Client, &byte, 1, 0), 1);

        EXPECT_EQ(abort->EndIfSilent(c.runningMs, c.limitMs), -1) << "no command runs";
        {
            const TConnectionAbort::Running running(abort);
            const long long left = abort->EndIfSilent(c.runningMs, c.limitMs);
            if (c.ended) {
                EXPECT_EQ(left, 0);
            } else {
                EXPECT_GE(left, c.leftAtLeast);
                EXPECT_LE(left, c.leftAtMost);
            }
        }
        EXPECT_EQ(abort->Aborted(), c.ended);
        EXPECT_EQ(abort->TimedOut(), c.ended);
        if (c.ended) {
            EXPECT_EQ(recv(pair.Server, &byte, 1, 0), 0) << "the server sees the connection end";
            EXPECT_EQ(abort->EndIfSilent(c.runningMs, c.limitMs), -1) << "ended once";
            try {
                const TConnectionAbort::Running next(abort);
                ADD_FAILURE() << "a command ran on the ended connection";
            } catch (const EOleException &e) {
                EXPECT_EQ(e.Message, TConnectionAbort::kTimedOutText);
            }
        }
        abort->SetSocket(-1);  // closed: the next opening starts afresh
        EXPECT_FALSE(abort->Aborted());
        EXPECT_FALSE(abort->TimedOut());
        const TConnectionAbort::Running running(abort);
        EXPECT_EQ(abort->EndIfSilent(c.runningMs, 0), -1) << "no socket, nothing to end";
    }
}
