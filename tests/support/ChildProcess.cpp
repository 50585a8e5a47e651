#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

std::string InChildProcess(const std::function<std::string()> &body) {
    int channel[2];
    if (::pipe(channel) != 0) return std::string("no pipe: ") + std::strerror(errno);
    const pid_t child = ::fork();
    if (child < 0) return std::string("no child process: ") + std::strerror(errno);
    if (child == 0) {
        ::close(channel[0]);
        std::string problem;
        try {
            problem = body();
        } catch (const std::exception &e) {
            problem = std::string("exception: ") + e.what();
        }
        for (std::size_t done = 0; done < problem.size();) {
            const ssize_t n = ::write(channel[1], problem.data() + done, problem.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::_exit(problem.empty() ? 0 : 1);  // no destructors, no test teardown in the child
    }
    ::close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            said.append(buffer, static_cast<std::size_t>(n));
        else if (errno != EINTR)
            break;
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return "the child was ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return said.empty() ? "the child failed without a word" : said;
    return std::string();
}

std::string LimitFileSize(rlim_t bytes) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return "getrlimit failed";
    if (limit.rlim_max != RLIM_INFINITY && (bytes == RLIM_INFINITY || bytes > limit.rlim_max))
        return "the hard file size limit is too small for the test";
    limit.rlim_cur = bytes;
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0 ? std::string() : "setrlimit failed";
}
