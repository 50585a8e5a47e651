#pragma once
// AppendWhole: appends a piece of text to a file so that it is in the file whole or not at all,
// for the logs whose lines must never be cut or glued to the next one (the servers' logs, the
// error log). A write that stops short (a full disk, a file size limit) is cut back to where the
// piece began; a file that is empty gets a title row before it.
//
// The piece is written under an exclusive lock of the file, so that another program appending to
// it (a second copy of this one) cannot add its own between the size taken here and a cut back to
// it. The lock is waited for at most lockWaitMs; when it cannot be had (held by another program, or
// a file system without locks), the piece is written without it, in one append, which another
// program's appends cannot split.
//
// Threads: any; nothing is shared between calls.

#include <string>

struct TAppendOutcome {
    bool Opened = false;  // the file was opened, so its lock was tried
    int WriteError = 0;   // 0, or the errno of why the piece is not in the file
    int LockError = 0;    // 0, or why it was written without the lock (EWOULDBLOCK: it is held)
};

TAppendOutcome AppendWhole(const std::string &path, const std::string &titleRow,
                           const std::string &text, int lockWaitMs);
