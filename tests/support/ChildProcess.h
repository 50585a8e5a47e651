#pragma once
// A piece of a test run in a child process of its own, for what must not touch the test process:
// a file size limit above all, which a test sets in the child and which ends with it.

#include <sys/resource.h>

#include <functional>
#include <string>

// Runs body in a child process and says what went wrong there: "" when body ran to its end and
// said nothing was amiss. The child ends without destructors or the test's teardown.
std::string InChildProcess(const std::function<std::string()> &body);

// The largest file the process may write (RLIMIT_FSIZE); RLIM_INFINITY lifts the limit again.
// A write past it stops short, the next one fails with EFBIG (once SIGXFSZ is ignored). "" when
// set, else why not. It allocates only to say why not, so a QProcess child modifier may call it.
std::string LimitFileSize(rlim_t bytes);
