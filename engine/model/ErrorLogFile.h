#pragma once
// TErrorLogFile: the file "derizo.log" in the process's working folder and the shape of one
// entry in it: the local date (short date format, no time of day), the message, a source line
// when there is one, then "----"; every line ends with CR LF, line ends inside a message
// included. The worker records failed polls in it (TErrorLog) and the server model the logs it
// cannot write, so both write through here.
//
// Threads: any. One lock shared by all writers keeps entries whole; each entry opens, writes and
// closes the file, and is in it whole or not at all (AppendWhole). A file that cannot be opened or
// written loses the entry; writing never raises.

#include <string>

class TErrorLogFile {
public:
    static constexpr const char *FileName = "derizo.log";

    // source: the database layer's source of the error, nullptr for an entry without one.
    static void WriteEntry(const std::string &message, const std::string *source);
};
