#include "CommandWatchdog.h"

#include "ConnectionAbort.h"

#include <algorithm>
#include <thread>

TCommandWatchdog &TCommandWatchdog::Instance() {
    // Never destroyed: a thread still inside a command at exit may use it to the end.
    static TCommandWatchdog *const watchdog = [] {
        auto *w = new TCommandWatchdog;
        std::thread(&TCommandWatchdog::Run, w).detach();
        return w;
    }();
    return *watchdog;
}

std::uint64_t TCommandWatchdog::Watch(std::shared_ptr<TConnectionAbort> abort,
                                      std::chrono::milliseconds limit) {
    std::lock_guard<std::mutex> g(Lock);
    Entries.push_back({NextId++, std::move(abort), Clock::now(), limit});
    const Clock::time_point due = Entries.back().Started + limit;
    if (due < WakeAt) {
        WakeAt = due;
        Changed.notify_one();
    }
    return Entries.back().Id;
}

void TCommandWatchdog::Unwatch(std::uint64_t id) {
    std::lock_guard<std::mutex> g(Lock);
    Entries.erase(std::remove_if(Entries.begin(), Entries.end(),
                                 [id](const Entry &e) { return e.Id == id; }),
                  Entries.end());
}

void TCommandWatchdog::Run() {
    using std::chrono::milliseconds;
    std::unique_lock<std::mutex> lock(Lock);
    for (;;) {
        const Clock::time_point now = Clock::now();
        Clock::time_point next = Clock::time_point::max();
        for (auto it = Entries.begin(); it != Entries.end();) {
            const auto running = std::chrono::duration_cast<milliseconds>(now - it->Started);
            const std::int64_t left = it->Abort->EndIfSilent(running.count(), it->Limit.count());
            if (left <= 0) {  // ended now, or nothing the watchdog can do for it
                it = Entries.erase(it);
                continue;
            }
            next = std::min(next, now + milliseconds(left));
            ++it;
        }
        WakeAt = next;
        if (next == Clock::time_point::max())
            Changed.wait(lock);
        else
            Changed.wait_until(lock, next);
    }
}
