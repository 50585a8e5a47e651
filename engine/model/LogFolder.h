#pragma once
// TLogFolder: the folder of the statistics and sessions logs, and whether logs can be written in
// it. The server model writes its rows there; the Properties dialog checks the folder when the
// user applies logging settings, so that a folder that cannot be written is said at once.
//
// Threads: any; nothing is kept between calls.

#include <string>

class TLogFolder {
public:
    // The folder set, or without one the user's data folder "<data>/Kivrawatch", so that an empty
    // setting never puts the logs at the root of the file system. Empty when there is no data
    // folder either.
    static std::string Path(const std::string &setting);

    // Makes folder (with any folder missing above it) and writes a file in it, removed again.
    // Empty when that worked, else why not, to follow the folder's name in a message:
    // "it is a file, not a folder", "writing in it is not permitted", ...
    static std::string Prepare(const std::string &folder);
};
