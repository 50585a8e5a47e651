#include "FileSizeLimit.h"

#include <csignal>

namespace kivra {

void IgnoreFileSizeLimitSignal() {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace kivra
