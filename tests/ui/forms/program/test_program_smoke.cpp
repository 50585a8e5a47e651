// The real kivrawatch executable, started offscreen against a settings file of its own: it shows
// its main window (told on the program's log category), ends cleanly on SIGTERM as on a close of
// the window, and writes nothing to the settings at start. A settings value of the wrong type
// ends start-up with the error, also without writing. SIGTERM, SIGINT and SIGHUP end it at the
// start-up's message box as with the window up; a settings path that cannot be read (a FIFO,
// another user's file) neither blocks the start nor is touched. Started with SIGHUP or SIGINT
// ignored (nohup, a shell's background job), it leaves that signal ignored. Under a file size limit
// a write past it fails instead of ending the program.

#include "ChildProcess.h"
#include "TRegistry.h"
#include "TempSettingsFile.h"
#include "TestPump.h"
#include "UnreadableSettingsPath.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

const char *const kProgram = KIVRA_BINARY_DIR "/ui/kivrawatch";

class Program {
public:
    // prefix: a command that runs the program (setpriv, to run it as another user). ignored: the
    // signals the program is started with ignored, as nohup starts it with SIGHUP ignored.
    // fileSizeLimit: the largest file it may write, as `ulimit -f` or a service's LimitFSIZE sets.
    explicit Program(const QString &settings, const QStringList &prefix = QStringList(),
                     const std::vector<int> &ignored = {}, rlim_t fileSizeLimit = RLIM_INFINITY) {
        Process.setChildProcessModifier([ignored, fileSizeLimit] {
            for (int signal : ignored) ::signal(signal, SIG_IGN);
            if (fileSizeLimit != RLIM_INFINITY) LimitFileSize(fileSizeLimit);
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KIVRA_REGISTRY_FILE"), settings);
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("kivrawatch.program.info=true"));
        Process.setProcessEnvironment(env);
        Process.setProcessChannelMode(QProcess::SeparateChannels);
        if (prefix.isEmpty()) {
            Process.start(QString::fromLatin1(kProgram), QStringList());
            return;
        }
        // Another user may not reach the build folder (a checkout in a private folder): a copy of
        // the program in a folder everyone may enter runs in its place.
        const QString copy = OpenCopy.filePath(QStringLiteral("kivrawatch"));
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                              QFile::ExeOther;
        if (!OpenCopy.isValid() || !QFile::setPermissions(OpenCopy.path(), everyone) ||
            !QFile::copy(QString::fromLatin1(kProgram), copy) ||
            !QFile::setPermissions(copy, everyone)) {
            Log = "cannot make a copy of the program that another user may run";
            return;
        }
        Process.start(prefix.first(), prefix.mid(1) << copy);
    }
    ~Program() {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    bool WaitForLog(const char *text) {
        return PumpUntil(
                   [&] {
                       Log += Process.readAllStandardError();
                       return Log.contains(text) || Process.state() == QProcess::NotRunning;
                   },
                   30000) &&
               Log.contains(text);
    }
    // Sends signal and waits until the program has ended by itself.
    bool End(int signal = SIGTERM) {
        ::kill(static_cast<pid_t>(Process.processId()), signal);
        const bool ended =
            PumpUntil([&] { return Process.state() == QProcess::NotRunning; }, 30000);
        Log += Process.readAllStandardError();
        return ended;
    }

    QProcess Process;
    QByteArray Log;

private:
    QTemporaryDir OpenCopy;  // the program's copy, for another user
};

}  // namespace

TEST(ProgramSmoke, ShowsItsWindowAndEndsCleanlyOnSigterm) {
    ASSERT_TRUE(QFile::exists(QString::fromLatin1(kProgram)));
    TempSettingsFile settings;
    settings.SetContents(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vornix\\Kivrawatch]\n\"RefreshInterval\"=dword:00000002\n"
        "\"InitialPanel\"=dword:00000004\n\n"
        "[HKEY_CURRENT_USER\\Software\\Vornix\\Servers\\List Of Servers]\n\"127.0.0.1,1\"=\"\"\n");
    const QByteArray before = settings.Contents();
    Program program(settings.Path());
    ASSERT_TRUE(program.WaitForLog("main window shown")) << program.Log.constData();
    ASSERT_TRUE(program.End());
    EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit) << program.Log.constData();
    EXPECT_EQ(program.Process.exitCode(), 0) << program.Log.constData();
    EXPECT_TRUE(program.Log.contains("workers ended after")) << program.Log.constData();
    EXPECT_EQ(settings.Contents(), before);
}

TEST(ProgramSmoke, AWrongTypeInTheSettingsEndsStartUpWithTheError) {
    TempSettingsFile settings;
    settings.SetContents(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\SOFTWARE\\Vornix\\Kivrawatch]\n\"RefreshInterval\"=\"fast\"\n");
    const QByteArray before = settings.Contents();
    Program program(settings.Path());
    // The error is shown in a message box; the smoke test closes it as a user would.
    ASSERT_TRUE(program.WaitForLog("start-up failed:")) << program.Log.constData();
    EXPECT_TRUE(program.Log.contains("RefreshInterval")) << program.Log.constData();
    EXPECT_TRUE(program.Log.contains(settings.Path().toUtf8())) << program.Log.constData();
    ASSERT_TRUE(program.End());
    EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.Process.exitCode(), 1);
    EXPECT_FALSE(program.Log.contains("main window shown"));
    EXPECT_EQ(settings.Contents(), before);
}

namespace {

const char *const kSettingsBox = "message box: Kivrawatch - The settings file ";

const char *const kGoodSettings =
    "Windows Registry Editor Version 5.00\n\n"
    "[HKEY_CURRENT_USER\\SOFTWARE\\Vornix\\Kivrawatch]\n\"RefreshInterval\"=dword:00000002\n\n"
    "[HKEY_CURRENT_USER\\Software\\Vornix\\Servers\\List Of Servers]\n\"127.0.0.1,1\"=\"\"\n";

const char *SignalName(int signal) {
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "SIGHUP";
}

// What the kernel holds for signal in the process: from its mask of ignored signals.
bool IgnoredBy(qint64 pid, int signal) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("SigIgn:")) continue;
        const qulonglong mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
        return (mask >> (signal - 1)) & 1;
    }
    return false;
}

}  // namespace

TEST(ProgramSmoke, EverySignalEndsItAtTheStartUpBoxAndWithTheWindowUp) {
    const QByteArray good = kGoodSettings;
    const QByteArray damaged = good + "\"torn\"=dwo";
    for (const bool atTheBox : {true, false}) {
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(SignalName(signal)) +
                         (atTheBox ? " at the start-up box" : " with the window up"));
            TempSettingsFile settings;
            settings.SetContents(atTheBox ? damaged : good);
            Program program(settings.Path());
            ASSERT_TRUE(program.WaitForLog(atTheBox ? kSettingsBox : "main window shown"))
                << program.Log.constData();
            ASSERT_TRUE(program.End(signal)) << "still running after " << SignalName(signal);
            EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit)
                << program.Log.constData();
            EXPECT_EQ(program.Process.exitCode(), 0) << program.Log.constData();
            EXPECT_TRUE(program.Log.contains("workers ended after")) << program.Log.constData();
            EXPECT_TRUE(program.Log.contains(QByteArray("ending on ") + SignalName(signal)))
                << program.Log.constData();
            if (!atTheBox) {
                EXPECT_EQ(settings.Contents(), good);
                continue;
            }
            EXPECT_FALSE(program.Log.contains("main window shown")) << program.Log.constData();
            // The damaged file is kept aside; what could be read is the settings file now.
            EXPECT_EQ(settings.KeptAside(), QByteArrayList{damaged});
            settings.Reload();
            TRegistry reg(KEY_READ);
            ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\Vornix\\Kivrawatch"));
            EXPECT_EQ(reg.ReadInteger("RefreshInterval"), 2);
            ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Vornix\\Servers\\List Of Servers"));
            EXPECT_TRUE(reg.ValueExists("127.0.0.1,1"));
        }
    }
}

// Under nohup SIGHUP is ignored, in a shell's background job SIGINT: the program leaves such a
// signal ignored (the kernel's mask of the program's ignored signals still holds it), while SIGTERM
// still ends it as always.
TEST(ProgramSmoke, ASignalIgnoredAtStartStaysIgnoredAndSigtermStillEndsIt) {
    for (const int signal : {SIGHUP, SIGINT}) {
        SCOPED_TRACE(std::string("started with ") + SignalName(signal) + " ignored");
        TempSettingsFile settings;
        settings.SetContents(kGoodSettings);
        Program program(settings.Path(), QStringList(), {signal});
        ASSERT_TRUE(program.WaitForLog("main window shown")) << program.Log.constData();
        const qint64 pid = program.Process.processId();
        EXPECT_TRUE(IgnoredBy(pid, signal));
        EXPECT_FALSE(IgnoredBy(pid, SIGTERM));
        // The ignored signal changes nothing: the program ends on the SIGTERM that follows.
        ::kill(static_cast<pid_t>(pid), signal);
        ASSERT_TRUE(program.End(SIGTERM));
        EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit) << program.Log.constData();
        EXPECT_EQ(program.Process.exitCode(), 0) << program.Log.constData();
        EXPECT_TRUE(program.Log.contains("ending on SIGTERM")) << program.Log.constData();
        EXPECT_FALSE(program.Log.contains(QByteArray("ending on ") + SignalName(signal)))
            << program.Log.constData();
        EXPECT_TRUE(program.Log.contains("workers ended after")) << program.Log.constData();
        EXPECT_EQ(settings.Contents(), QByteArray(kGoodSettings));
    }
}

// A FIFO would block an open for reading until a writer came; another user's file could be moved
// aside by the owner of its folder. Neither happens: the start goes on to its box, which names the
// path and why, and SIGTERM ends the program with the path as it was.
TEST(ProgramSmoke, AnUnreadableSettingsPathNeitherBlocksNorIsTouched) {
    for (const UnreadableSettingsPath::Kind kind :
         {UnreadableSettingsPath::Fifo, UnreadableSettingsPath::NoPermission}) {
        SCOPED_TRACE(UnreadableSettingsPath::KindName(kind));
        TempSettingsFile settings;
        UnreadableSettingsPath path(kind, settings.Path());
        ASSERT_TRUE(path.Made()) << path.Problem.toStdString();
        QStringList prefix;
        if (kind == UnreadableSettingsPath::NoPermission &&
            !UnreadableSettingsPath::RunAsReader(prefix)) {
            ADD_FAILURE() << "no setpriv to run the program as another user";
            continue;
        }
        Program program(settings.Path(), prefix);
        ASSERT_TRUE(program.WaitForLog(kSettingsBox)) << program.Log.constData();
        ASSERT_TRUE(program.WaitForLog(path.Reason().c_str())) << program.Log.constData();
        EXPECT_TRUE(program.Log.contains(settings.Path().toUtf8())) << program.Log.constData();
        ASSERT_TRUE(program.End(SIGTERM));
        EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit) << program.Log.constData();
        EXPECT_EQ(program.Process.exitCode(), 0) << program.Log.constData();
        EXPECT_TRUE(path.Unchanged());
        EXPECT_TRUE(path.AloneInItsFolder());
    }
}

// Under a file size limit (ulimit -f, a service's LimitFSIZE) a write past it must fail, not end
// the program with SIGXFSZ: the program ignores that signal from its start. Here the write is the
// settings file that start-up writes anew when it finds the file damaged, larger than the limit:
// the save fails, the damaged file stays kept aside, no cut file is left behind, and the program
// goes on to its box and ends on SIGTERM as always.
TEST(ProgramSmoke, AFileSizeLimitFailsAWriteInsteadOfEndingTheProgram) {
    constexpr rlim_t kLimit = 4096;
    QByteArray settingsText = kGoodSettings;
    for (int i = 0; i < 300; ++i)
        settingsText += QStringLiteral("\"server-%1.example.com,1433\"=\"\"\n").arg(i).toLatin1();
    const QByteArray damaged = settingsText + "\"torn\"=dwo";
    ASSERT_GT(static_cast<rlim_t>(damaged.size()), 2 * kLimit);
    TempSettingsFile settings;
    settings.WriteContents(damaged);  // for the program only: this process's store leaves it
    Program program(settings.Path(), QStringList(), {}, kLimit);
    ASSERT_TRUE(program.WaitForLog(kSettingsBox)) << program.Log.constData();
    EXPECT_TRUE(IgnoredBy(program.Process.processId(), SIGXFSZ));
    ASSERT_TRUE(program.End(SIGTERM)) << program.Log.constData();
    EXPECT_EQ(program.Process.exitStatus(), QProcess::NormalExit) << program.Log.constData();
    EXPECT_EQ(program.Process.exitCode(), 0) << program.Log.constData();
    EXPECT_TRUE(program.Log.contains("workers ended after")) << program.Log.constData();
    EXPECT_EQ(settings.KeptAside(), QByteArrayList{damaged});
    const QStringList left = QDir(settings.Folder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(left.first().startsWith(QStringLiteral("settings.reg.damaged-")));
}
