#include "ConnectionAbort.h"

#include "CommandWatchdog.h"
#include "ConnectionSocket.h"
#include "OdbcSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

using namespace kivra;

TConnectionAbort::~TConnectionAbort() {
    if (Socket >= 0) close(Socket);
}

void TConnectionAbort::Abort() {
    std::lock_guard<std::mutex> g(Lock);
    IsAborted = true;
    // An idle connection is left as it is: the next command fails at once, and closing it
    // still says goodbye to the server properly.
    if (CommandRunning && Socket >= 0) shutdown(Socket, SHUT_RDWR);
}

bool TConnectionAbort::Aborted() const {
    std::lock_guard<std::mutex> g(Lock);
    return IsAborted;
}

bool TConnectionAbort::TimedOut() const {
    std::lock_guard<std::mutex> g(Lock);
    return IsTimedOut;
}

std::int64_t TConnectionAbort::EndIfSilent(std::int64_t runningMs, std::int64_t limitMs) {
    std::lock_guard<std::mutex> g(Lock);
    if (IsAborted || !CommandRunning || Socket < 0) return -1;
    const std::int64_t sinceData = odbc::MsSinceDataReceived(Socket);
    if (sinceData < 0) return -1;
    const std::int64_t silent = std::min(runningMs, sinceData);
    if (silent < limitMs) return limitMs - silent;
    shutdown(Socket, SHUT_RDWR);
    IsAborted = true;
    IsTimedOut = true;
    return 0;
}

void TConnectionAbort::SetSocket(int socket) {
    std::lock_guard<std::mutex> g(Lock);
    if (Socket >= 0) close(Socket);
    Socket = socket;
    IsAborted = false;
    IsTimedOut = false;
}

TConnectionAbort::Running::Running(std::shared_ptr<TConnectionAbort> abort, int limitSeconds)
    : Owner(std::move(abort)) {
    {
        std::lock_guard<std::mutex> g(Owner->Lock);
        if (Owner->IsAborted)
            throw EOleException(Owner->IsTimedOut ? kTimedOutText : "Operation cancelled",
                                odbc::DriverName());
        Owner->CommandRunning = true;
    }
    // Not under Lock: the watchdog takes its own lock first, then this one.
    if (limitSeconds > 0)
        Watched = TCommandWatchdog::Instance().Watch(Owner, std::chrono::seconds(limitSeconds));
}

TConnectionAbort::Running::~Running() {
    if (Watched) TCommandWatchdog::Instance().Unwatch(Watched);
    std::lock_guard<std::mutex> g(Owner->Lock);
    Owner->CommandRunning = false;
}
