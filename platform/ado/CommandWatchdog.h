#pragma once
// TCommandWatchdog: ends a command whose server has gone silent past its time-out and a grace.
//
// When a command's time-out passes, the driver sends the server a cancel and then waits as long
// again for its acknowledgement, which a server that has stopped answering never sends: a call
// with a 30 s time-out so fails only after a minute. The watchdog gives that cancel a grace and
// then ends the connection itself (TConnectionAbort::EndIfSilent): the call fails at once and the
// connection is dead. Silence is counted as the driver counts its time-out: from the command's
// start or the last data the connection received, whichever is later, so a long result that
// keeps arriving is never cut.
//
// One thread for the process, started on first use and never ended; it sleeps until the
// earliest limit of the commands it watches. Watch and Unwatch from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class TConnectionAbort;

class TCommandWatchdog {
public:
    static TCommandWatchdog &Instance();

    // Watches the command running on abort's connection until Unwatch with the id returned:
    // once the connection has been silent for limit, it is ended.
    std::uint64_t Watch(std::shared_ptr<TConnectionAbort> abort, std::chrono::milliseconds limit);
    // Stops watching; once it returns, the watchdog does not touch that command any more.
    void Unwatch(std::uint64_t id);

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        std::uint64_t Id;
        std::shared_ptr<TConnectionAbort> Abort;
        Clock::time_point Started;
        std::chrono::milliseconds Limit;
    };

    TCommandWatchdog() = default;
    void Run();

    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<Entry> Entries;
    std::uint64_t NextId = 1;
    Clock::time_point WakeAt = Clock::time_point::max();  // when the thread next looks
};
