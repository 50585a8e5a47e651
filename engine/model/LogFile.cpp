#include "LogFile.h"

#include "AppendWhole.h"
#include "ErrorLogFile.h"

#include <cerrno>
#include <cstring>

void TLogFile::TellLock(const std::string &name, int lockError) {
    if (lockError && !UnlockedNow) {
        const std::string why = lockError == EWOULDBLOCK
                                    ? std::string("another program holds its lock")
                                    : std::strerror(lockError);
        TErrorLogFile::WriteEntry(name + " cannot be locked: " + why +
                                      ". Its rows are written without the lock until it can be "
                                      "locked again.",
                                  nullptr);
    } else if (!lockError && UnlockedNow) {
        TErrorLogFile::WriteEntry(name + " can be locked again.", nullptr);
    }
    UnlockedNow = lockError != 0;
}

bool TLogFile::Append(const std::string &path, const std::string &titleRow,
                      const std::string &row) {
    const std::string name = path.empty() ? std::string("A log file") : "The log file " + path;
    std::string reason;
    if (path.empty()) {
        reason = "there is no folder for the logs";
    } else {
        // While the lock is known to be out of reach, a row does not wait for it again.
        const TAppendOutcome outcome =
            AppendWhole(path, titleRow, row, UnlockedNow ? 0 : LockWaitMs);
        if (outcome.WriteError) reason = std::strerror(outcome.WriteError);
        if (outcome.Opened) TellLock(name, outcome.LockError);
    }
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
