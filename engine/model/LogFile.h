#pragma once
// TLogFile: one log of a server (its statistics log or its sessions log), appended one row at a
// time; the file is opened and closed for every row.
//
// A row is written whole or not at all (AppendWhole): a write that stops short (a full disk, a
// file size limit; the program ignores SIGXFSZ, so such a write fails with EFBIG) is cut back to
// where the row began, so no row is ever cut or glued to the next one. A file that is empty gets
// the title row before its first row, also one that was created empty or cut back to nothing while
// the disk was full.
//
// The lock that keeps a second program's rows out of a cut back is waited for at most LockWaitMs:
// rows are written on the main thread in the poll's hand-over, and a lock that another program
// holds for longer (a backup or rotation tool, a stopped process) must not stall the window and
// every server's poll. A row whose lock cannot be had is written without it; while that lasts,
// the lock is tried without waiting.
//
// The error log (TErrorLogFile) is told, with the file and the reason, of the first row that
// cannot be written and of the first row written after that, and likewise of the first row
// written without the lock and of the first under it again; the rows in between are left out, or
// written without the lock, without a word. The poll goes on either way.
//
// Threads: main thread only, as the server model that holds it.

#include <string>

class TLogFile {
public:
    static constexpr int LockWaitMs = 100;

    // Appends row (ending in CR LF) to the file path, with titleRow before it when the file is
    // empty. A path of "" (no folder for the logs) writes nothing and counts as a failure.
    // True when the row was written.
    bool Append(const std::string &path, const std::string &titleRow, const std::string &row);

private:
    // Tells the error log when rows start going in without the lock, and when it is had again.
    void TellLock(const std::string &name, int lockError);

    bool FailingNow = false;   // the last row could not be written, and that was told
    bool UnlockedNow = false;  // the last row was written without the lock, and that was told
};
