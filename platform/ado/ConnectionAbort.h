#pragma once
// TConnectionAbort: what ends the command running on one TADOConnection from another thread.
//
// Abort shuts the connection's socket down, so the command in flight fails at once whatever the
// server does, and every later command on the connection fails at once too, until the
// connection is opened again; the connection is then of no further use but to be closed.
// (The driver's own cancel is no way out: a cancel waits for the server's acknowledgement,
// which a server that stopped answering never sends, and FreeTDS's cancel from another thread
// races with the calls of the thread that runs the command.) When the socket could not be
// found (see ConnectionSocket.h), a command already running ends only when the driver gives
// it up (the command time-out).
//
// A command run with a limit (its time-out and the grace for the driver's cancel) is watched by
// TCommandWatchdog, which ends the connection the same way once the server has been silent for
// that long (EndIfSilent); the command then fails with kTimedOutText, and so does every later
// one.
//
// Threads: Abort and EndIfSilent from any thread; the rest from the thread that uses the
// connection. The object is shared (std::shared_ptr) so that it may be aborted after its
// connection has gone: it then does nothing.

#include <cstdint>
#include <memory>
#include <mutex>

class TConnectionAbort {
public:
    // What a command on a connection that the layer ended after a time-out fails with.
    static constexpr const char *kTimedOutText =
        "Timeout expired, and the server did not answer the cancel: the connection was ended";

    TConnectionAbort() = default;
    ~TConnectionAbort();
    TConnectionAbort(const TConnectionAbort &) = delete;
    TConnectionAbort &operator=(const TConnectionAbort &) = delete;

    void Abort();
    bool Aborted() const;
    // Whether the connection was ended because a command's server stayed silent past its limit.
    bool TimedOut() const;

    // Ends the connection, as Abort does, when a command runs, has run for runningMs and the
    // connection has received nothing for limitMs in that time: then 0. Otherwise the
    // milliseconds still left, or -1 when there is nothing to watch (no command, already
    // aborted, no socket known).
    std::int64_t EndIfSilent(std::int64_t runningMs, std::int64_t limitMs);

    // The connection opened (socket: a descriptor of its socket, owned from now on, or -1 when
    // it could not be found) or closed (-1). Either clears an abort.
    void SetSocket(int socket);

    // Marks a command as running until the object is destroyed, watched for limitSeconds of
    // silence when above 0; raises EOleException ("Operation cancelled", or kTimedOutText)
    // instead when the connection has been aborted.
    class Running {
    public:
        explicit Running(std::shared_ptr<TConnectionAbort> abort, int limitSeconds = 0);
        ~Running();
        Running(const Running &) = delete;
        Running &operator=(const Running &) = delete;

    private:
        const std::shared_ptr<TConnectionAbort> Owner;
        std::uint64_t Watched = 0;  // the watchdog's id, 0 when not watched
    };

private:
    mutable std::mutex Lock;
    bool IsAborted = false;
    bool IsTimedOut = false;
    bool CommandRunning = false;
    int Socket = -1;
};
