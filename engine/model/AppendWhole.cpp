#include "AppendWhole.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

// Takes the exclusive lock of fd, waiting at most waitMs for another holder to let it go.
// 0, or why it was not had: EWOULDBLOCK while another holds it, else the file system's reason.
int LockWithin(int fd, int waitMs) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (int pauseMs = 1;; pauseMs = std::min(pauseMs * 2, 20)) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return errno;
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return EWOULDBLOCK;
        std::this_thread::sleep_for(
            std::min<Clock::duration>(std::chrono::milliseconds(pauseMs), deadline - now));
    }
}

// Writes all of data at the end of fd; 0, or the errno of the write that failed. written: how
// much of data is in the file.
int WriteAll(int fd, const std::string &data, std::size_t &written) {
    written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // no progress and no reason: stop rather than spin
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace

TAppendOutcome AppendWhole(const std::string &path, const std::string &titleRow,
                           const std::string &text, int lockWaitMs) {
    TAppendOutcome outcome;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        outcome.WriteError = errno;
        return outcome;
    }
    outcome.Opened = true;
    outcome.LockError = LockWithin(fd, lockWaitMs);  // released by the close
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size < 0) {
        outcome.WriteError = errno;
    } else {
        std::size_t written = 0;
        outcome.WriteError = WriteAll(fd, size == 0 ? titleRow + text : text, written);
        // A part of the piece may be in the file: it goes, so the next one starts a line of its
        // own. The append put it at the end, so it began that far before where the writing
        // stopped. Should even that fail, the write's failure is the one told.
        if (outcome.WriteError && written > 0) {
            const off_t end = ::lseek(fd, 0, SEEK_CUR);
            if (end >= static_cast<off_t>(written))
                static_cast<void>(::ftruncate(fd, end - static_cast<off_t>(written)) == 0);
        }
    }
    if (::close(fd) != 0 && !outcome.WriteError) outcome.WriteError = errno;
    return outcome;
}
