#pragma once
// Root writes into any folder, whatever its permissions say. While a PermissionsBindRoot lives,
// the thread that made it sets that power aside (CAP_DAC_OVERRIDE leaves its effective
// capabilities; it stays permitted and comes back when the object goes), so a folder without
// write permission refuses it as it refuses any user. For another user there is nothing to set
// aside and it does nothing. Capabilities belong to a thread: only what runs on the thread that
// made it is bound, which for the widget tests is everything they drive.

#include <string>

class PermissionsBindRoot {
public:
    PermissionsBindRoot();
    ~PermissionsBindRoot();
    PermissionsBindRoot(const PermissionsBindRoot &) = delete;
    PermissionsBindRoot &operator=(const PermissionsBindRoot &) = delete;

    // Empty when permissions bind this thread now, else why not.
    std::string Problem;

    // Whether the calling thread may make a file in folder now: tried, and removed again.
    static bool CanWriteIn(const std::string &folder);

private:
    bool Dropped = false;
};
