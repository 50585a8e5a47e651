#pragma once
// TLogFile: one log of a server (its statistics log or its sessions log), appended one row at a
// time; the file is opened and closed for every row.
//
// A row is written whole or not at all: a write that stops short (a full disk, a file size limit)
// is cut back to where the row began, so no row is ever cut or glued to the next one. A file that
// is empty gets the title row before its first row, also one that was created empty or cut back
// to nothing while the disk was full.
//
// The first row that cannot be written is told in the error log (TErrorLogFile) with the file and
// the reason, and so is the first row written after that; the rows between are left out without
// a word, and the poll goes on either way.
//
// Threads: main thread only, as the server model that holds it.

#include <string>

class TLogFile {
public:
    // Appends row (ending in CR LF) to the file path, with titleRow before it when the file is
    // empty. A path of "" (no folder for the logs) writes nothing and counts as a failure.
    // True when the row was written.
    bool Append(const std::string &path, const std::string &titleRow, const std::string &row);

private:
    bool FailingNow = false;  // the last row could not be written, and that was told
};
