#pragma once
// What the tests of the statistics and sessions logs share: the title rows, a file's lines and a
// row's fields, the messages of the error log, and a model whose logs go into a temporary folder
// while the error log goes into a working folder of the test's own.

#include "DateTimeText.h"
#include "ModelFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline const char *const kStatisticsHeader =
    "Timestamp\tCPU\tResponse\tUsers\tSessions\tNetworkSent\tNetworkReceived\tNetworkErrored\t"
    "DiskRead\tDiskWrite\tDiskError\r\n";
inline const char *const kSessionsHeader =
    "Timestamp\tAction\tSPID\tLoginName\tHostName\tProgramName\tDatabase\tNetAddress\tNetLibrary\t"
    "LoginTime\tCPUUsage\tMemUsage\tPhysicalIO\r\n";

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool Exists(const std::string &path) { return QFile::exists(QString::fromStdString(path)); }

// Lines of a file split at CR LF, the line ends dropped; a bare LF fails the test.
inline std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last CR LF";
    for (const std::string &line : lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    return lines;
}

// The fields of a row.
inline std::vector<std::string> Fields(const std::string &line) {
    std::vector<std::string> fields;
    std::stringstream row(line + "\t");
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    return fields;
}

inline bool IsInteger(const std::string &text) {
    std::size_t digits = text.size() > 1 && text[0] == '-' ? 1 : 0;
    if (digits == text.size()) return false;
    for (; digits < text.size(); ++digits)
        if (text[digits] < '0' || text[digits] > '9') return false;
    return true;
}

// The messages of the error log "derizo.log" in the working folder, in order; every entry is
// the date line, the message and "----".
inline std::vector<std::string> ErrorLogMessages() {
    std::vector<std::string> messages;
    if (!QFile::exists(QStringLiteral("derizo.log"))) return messages;
    const std::vector<std::string> lines = Lines(ReadFile("derizo.log"));
    EXPECT_EQ(lines.size() % 3, 0u) << "entries of three lines";
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
        EXPECT_EQ(lines[i], kivra::DateToStr(kivra::Now()));
        EXPECT_EQ(lines[i + 2], "----");
        messages.push_back(lines[i + 1]);
    }
    return messages;
}

inline std::string CannotWrite(const std::string &path, int error) {
    return "The log file " + path + " cannot be written: " + std::strerror(error) +
           ". Its rows are left out until it can be written again.";
}

inline std::string WrittenAgain(const std::string &path) {
    return "The log file " + path + " is written again.";
}

class Logs : public ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        ASSERT_TRUE(Dir.isValid());
        Folder = Dir.path().toStdString();
        Owner.Logs.Logging = true;
        Owner.Logs.LoggingDirectory = Folder;
        NowValue = kivra::EncodeDateTime(2026, 12, 10, 9, 15, 30);
        // The error log goes to the working folder: one of the test's own.
        ASSERT_TRUE(WorkingFolder.isValid());
        Previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(WorkingFolder.path()));
    }

    void TearDown() override {
        QDir::setCurrent(Previous);
        ModelFixture::TearDown();
    }

    std::string StatsPath() const { return Folder + "/ALPHA.log"; }
    std::string SessionsPath() const { return Folder + "/ALPHA_sessions.log"; }
    int FilesInFolder() const {
        const auto filter = QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot;
        return static_cast<int>(QDir(Dir.path()).entryList(filter).size());
    }

    static stProcessInfo Session(int spid, const char *login, TDateTime loginTime) {
        stProcessInfo r;
        std::memset(&r, 0, sizeof r);
        r.SPID = spid;
        std::strcpy(r.LoginName, login);
        std::strcpy(r.HostName, "WS-17");
        std::strcpy(r.ProgramName, "Report Builder");
        std::strcpy(r.DatabaseName, "sales");
        std::strcpy(r.NetAddress, "0A1B2C3D4E5F");
        std::strcpy(r.NetLibrary, "TCP/IP");
        r.LoginTime = loginTime;
        r.PrevCPU = 1234;
        r.PrevMemUsage = 56;
        r.PrevPhysicalIO = -7;
        r.CPU = 99999;  // the current poll's values are not the ones logged
        return r;
    }

    QTemporaryDir Dir;
    std::string Folder;
    PollCounters Counters{0, 0, 0, 0, 0, 0, 0, 1000, 1000};
    QTemporaryDir WorkingFolder;
    QString Previous;
};
