#pragma once
// TErrorLog: what a failed poll leaves in the error log "derizo.log" (TErrorLogFile) instead of
// being shown: the date, the message, for a database error its source, then "----".
//
// Threads: any; entries never interleave and writing never raises (TErrorLogFile).

#include "ErrorLogFile.h"

#include <exception>
#include <string>

class TErrorLog {
public:
    static constexpr const char *FileName = TErrorLogFile::FileName;

    static void WriteDatabaseError(const std::string &message, const std::string &source);
    static void WriteError(const std::string &message);
    // An EOleException as a database error (with its source), anything else without a source.
    static void Write(const std::exception &error);
};
