#pragma once
// SimControl: the control line protocol of sqlsim. One command per line, one reply line per
// command: "OK" with an optional result, or "ERR" with a reason. Commands act on the current
// instance of the control connection (instance 0 at first). Commands() lists every command the
// control port accepts, with its arguments and what it does: the one list that `help` answers and
// `sqlsim --help` prints.
//
// Not thread-safe by itself: each control connection has its own SimControl.

#include <string>
#include <vector>

class SqlSimServer;

// One command of the control line protocol.
struct SimControlCommand {
    const char *Name;   // the line's first word
    const char *Usage;  // the command with its arguments
    const char *Does;   // what it does
};

class SimControl {
public:
    explicit SimControl(std::vector<SqlSimServer *> instances);
    // Answers one line; "quit" is the control server's own (it closes the connection unanswered).
    std::string Execute(const std::string &line);

    // Every command the control port accepts, in the order the help texts list them.
    static const std::vector<SimControlCommand> &Commands();

private:
    std::vector<SqlSimServer *> Instances;
    size_t Current = 0;
};
