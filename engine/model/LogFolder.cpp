#include "LogFolder.h"

#include <QStandardPaths>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

// Why a folder could not be made, from the errno of mkdir.
std::string CreateFailure(int error) {
    if (error == EACCES || error == EPERM)
        return "it cannot be created: making a folder there is not permitted";
    if (error == ENOTDIR) return "it cannot be created: a part of its path is a file, not a folder";
    return "it cannot be created (" + ErrorText(error) + ")";
}

// Why no file could be written in an existing folder, from the errno of the attempt.
std::string WriteFailure(int error) {
    if (error == EACCES || error == EPERM) return "writing in it is not permitted";
    return "a file cannot be written in it (" + ErrorText(error) + ")";
}

// Makes every missing folder of path from the top down; empty, or why not.
std::string MakePath(const std::string &path) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? std::string() : "it is a file, not a folder";
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return CreateFailure(errno);
        if (end == std::string::npos) break;
    }
    if (::stat(path.c_str(), &info) != 0) return CreateFailure(errno);
    return S_ISDIR(info.st_mode) ? std::string() : "it is a file, not a folder";
}

}  // namespace

std::string TLogFolder::Path(const std::string &setting) {
    if (!setting.empty()) return setting;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return std::string();
    return (data + QStringLiteral("/Kivrawatch")).toStdString();
}

std::string TLogFolder::Prepare(const std::string &folder) {
    if (folder.empty()) return "there is no folder for the logs";
    const std::string made = MakePath(folder);
    if (!made.empty()) return made;

    std::string probe = folder;
    if (probe.back() != '/') probe += '/';
    probe += ".kivrawatch-XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return WriteFailure(errno);
    const bool written = ::write(fd, "\n", 1) == 1;
    const int error = written ? 0 : errno;
    const bool closed = ::close(fd) == 0;
    const int closeError = closed ? 0 : errno;
    ::unlink(probe.c_str());
    if (!written) return WriteFailure(error ? error : EIO);
    if (!closed) return WriteFailure(closeError);
    return std::string();
}
