#include "LogFile.h"

#include "ErrorLogFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Writes all of data at the end of fd; 0, or the errno of the write that failed.
int WriteAll(int fd, const std::string &data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;  // no progress and no reason: stop rather than spin
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Appends titleRow (for an empty file) and row to path as one piece: on a failure the file is
// cut back to its size before. 0, or the errno of what failed.
int AppendWhole(const std::string &path, const std::string &titleRow, const std::string &row) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    // Another program writing the same log (a second monitor of the server) must not add its
    // row between the size taken here and a cut back to it. Released by the close.
    static_cast<void>(::flock(fd, LOCK_EX) == 0);
    int error = 0;
    const off_t start = ::lseek(fd, 0, SEEK_END);
    if (start < 0) {
        error = errno;
    } else {
        error = WriteAll(fd, start == 0 ? titleRow + row : row);
        // A part of the row may be in the file: it goes, so the next row starts a line of its
        // own. Should even that fail, the write's failure is the one told.
        if (error) static_cast<void>(::ftruncate(fd, start) == 0);
    }
    if (::close(fd) != 0 && !error) error = errno;
    return error;
}

}  // namespace

bool TLogFile::Append(const std::string &path, const std::string &titleRow,
                      const std::string &row) {
    std::string reason;
    if (path.empty()) {
        reason = "there is no folder for the logs";
    } else if (const int error = AppendWhole(path, titleRow, row)) {
        reason = std::strerror(error);
    }
    const std::string name = path.empty() ? std::string("A log file") : "The log file " + path;
    if (!reason.empty()) {
        if (!FailingNow)
            TErrorLogFile::WriteEntry(name + " cannot be written: " + reason +
                                          ". Its rows are left out until it can be written again.",
                                      nullptr);
        FailingNow = true;
        return false;
    }
    if (FailingNow) TErrorLogFile::WriteEntry(name + " is written again.", nullptr);
    FailingNow = false;
    return true;
}
