#include "ErrorLogFile.h"

#include "AppendWhole.h"
#include "DateTimeText.h"
#include "TDateTime.h"

#include <mutex>

namespace {

std::mutex g_fileLock;

// Text-mode line ends: every "\n" not already preceded by "\r" becomes "\r\n".
void AppendLine(std::string &out, const std::string &line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\n' && (i == 0 || line[i - 1] != '\r')) out += '\r';
        out += line[i];
    }
    out += "\r\n";
}

}  // namespace

void TErrorLogFile::WriteEntry(const std::string &message, const std::string *source) {
    try {
        std::string entry;
        AppendLine(entry, kivra::DateToStr(kivra::Now()));
        AppendLine(entry, message);
        if (source) AppendLine(entry, *source);
        AppendLine(entry, "----");
        // Whole or not at all, so a full disk or a file size limit leaves no cut entry for the
        // next one to be glued to. The lock is only tried: a worker never waits on another
        // program, and an entry written without it is one append all the same.
        std::lock_guard<std::mutex> lock(g_fileLock);
        static_cast<void>(AppendWhole(FileName, std::string(), entry, 0));
    } catch (...) {
        // The log is best effort: neither a poll nor a log row fails because of it.
    }
}
