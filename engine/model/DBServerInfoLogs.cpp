// TDBServerInfo: the statistics log (one row of the current sample every RefreshCount + 1 polls)
// and the sessions log (a row per session connect and disconnect). Both are tab-separated text
// files in the log folder, appended to and closed at every row; rows end with CR LF. Settings
// are read through Owner at every row. A row is written whole or not at all, and a log that
// cannot be written is told in the error log (TLogFile). Main thread only.

#include "DBServerInfoSource.h"

#include "DateTimeText.h"
#include "LogFolder.h"
#include "TDateTime.h"

#include <QDir>

#include <cstring>
#include <string>

namespace {

constexpr const char *kLineEnd = "\r\n";

const char *const kStatisticsHeader[] = {
    "Timestamp", "CPU",         "Response",        "Users",
    "Sessions",  "NetworkSent", "NetworkReceived", "NetworkErrored",
    "DiskRead",  "DiskWrite",   "DiskError"};

const char *const kSessionsHeader[] = {"Timestamp",  "Action",      "SPID",     "LoginName",
                                       "HostName",   "ProgramName", "Database", "NetAddress",
                                       "NetLibrary", "LoginTime",   "CPUUsage", "MemUsage",
                                       "PhysicalIO"};

// folder + "/" (unless it already ends in one) + the server name with "\" and "/" made "_", so
// host\instance gives host_instance and no server name reaches outside the folder. The user's data
// folder, used when none is set, is created when missing. Empty when there is no folder to write
// to.
std::string LogFilePath(const std::string &setting, const std::string &serverName,
                        const char *suffix) {
    std::string path = TLogFolder::Path(setting);
    if (path.empty()) return path;
    if (setting.empty()) QDir().mkpath(QString::fromStdString(path));
    if (path.back() != '/') path += '/';
    for (char c : serverName) path += (c == '\\' || c == '/') ? '_' : c;
    path += suffix;
    return path;
}

template <std::size_t N> std::string HeaderLine(const char *const (&names)[N]) {
    std::string line;
    for (std::size_t i = 0; i < N; ++i) {
        if (i) line += '\t';
        line += names[i];
    }
    return line + kLineEnd;
}

// A record's fixed text field, read no further than its room; tabs and line breaks inside it
// become blanks so that one field stays one column of one row.
template <std::size_t N> std::string Field(const char (&text)[N]) {
    std::string value(text, strnlen(text, N));
    for (char &c : value)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return value;
}

}  // namespace

void TDBServerInfo::WriteStatisticsLogStep() {
    if (!Owner) return;
    const stLogging &settings = Owner->GetLogSettings();
    if (!settings.Logging || !settings.ServerLogging) return;
    if (StatsLogCounter < settings.RefreshCount) {
        ++StatsLogCounter;
        return;
    }
    // The row slot is used up even when the file cannot be opened, so the spacing stays the same.
    StatsLogCounter = 0;

    const stStatSample &s = History[kHistorySize - 1];
    std::string row = kivra::DateTimeToStr(kivra::Now());
    for (int value : {s.CPUBusy, s.ResponseTime, s.Users, s.Sessions, s.PacketsSent,
                      s.PacketsReceived, s.PacketErrors, s.IORead, s.IOWrite, s.IOErrors}) {
        row += '\t';
        row += std::to_string(value);
    }
    row += kLineEnd;
    StatisticsLog.Append(LogFilePath(settings.LoggingDirectory, ServerName, ".log"),
                         HeaderLine(kStatisticsHeader), row);
}

void TDBServerInfo::LogSessionEvent(const stProcessInfo &record, bool connect) {
    if (!Owner) return;
    const stLogging &settings = Owner->GetLogSettings();
    if (!settings.Logging || !settings.SessionLogging) return;

    std::string row = kivra::DateTimeToStr(kivra::Now());
    row.reserve(1024);
    row += connect ? "\tCONN\t" : "\tDISC\t";
    row += std::to_string(record.SPID);
    for (const std::string &text :
         {Field(record.LoginName), Field(record.HostName), Field(record.ProgramName),
          Field(record.DatabaseName), Field(record.NetAddress), Field(record.NetLibrary)}) {
        row += '\t';
        row += text;
    }
    row += '\t';
    row += kivra::DateTimeToStr(record.LoginTime);
    if (connect) {
        row += "\t\t\t";
    } else {
        row += '\t' + std::to_string(record.PrevCPU) + '\t' + std::to_string(record.PrevMemUsage) +
               '\t' + std::to_string(record.PrevPhysicalIO);
    }
    row += kLineEnd;
    SessionsLog.Append(LogFilePath(settings.LoggingDirectory, ServerName, "_sessions.log"),
                       HeaderLine(kSessionsHeader), row);
}
