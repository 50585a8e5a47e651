#include "PermissionsBindRoot.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Sets or clears CAP_DAC_OVERRIDE in the calling thread's effective set; 0 or the errno.
int SetOverride(bool on, bool &wasOn) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return errno;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;  // in the first word
    wasOn = (data[0].effective & bit) != 0;
    if (on)
        data[0].effective |= bit;
    else
        data[0].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0 ? 0 : errno;
}

}  // namespace

PermissionsBindRoot::PermissionsBindRoot() {
    if (::geteuid() != 0) return;
    bool wasOn = false;
    if (const int error = SetOverride(false, wasOn)) {
        Problem = std::string("cannot set aside CAP_DAC_OVERRIDE: ") + std::strerror(error);
        return;
    }
    Dropped = wasOn;
}

PermissionsBindRoot::~PermissionsBindRoot() {
    bool wasOn = false;
    if (Dropped) SetOverride(true, wasOn);
}

bool PermissionsBindRoot::CanWriteIn(const std::string &folder) {
    const std::string file = folder + "/.can-write";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(file.c_str());
    return true;
}
