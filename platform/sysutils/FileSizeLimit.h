#pragma once
// A file size limit (RLIMIT_FSIZE: `ulimit -f`, a service's LimitFSIZE) must not end the program.
// By default a write past it sends SIGXFSZ, which kills the process in the middle of a row; with
// the signal ignored the write fails with EFBIG instead, and every writer handles that as it
// handles a full disk (a log row is cut back and told once, a settings save says it failed).
//
// Called once at start, where the program sets up its other signals, before anything is written.
// The ignore is the process's, so a program started from this one inherits it, as it inherits the
// limit.

namespace kivra {

void IgnoreFileSizeLimitSignal();

}  // namespace kivra
