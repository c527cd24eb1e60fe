// A folder of the test program's own for the programs' state: the change
// log of every program the tests run goes there (XDG_STATE_HOME), never to
// the user's, and the folder goes at the end.
#pragma once

#include <string>

class PrivateStateFolder {
public:
    PrivateStateFolder();  // makes the folder and points XDG_STATE_HOME at it
    ~PrivateStateFolder();
    PrivateStateFolder(const PrivateStateFolder &) = delete;
    PrivateStateFolder &operator=(const PrivateStateFolder &) = delete;
    const std::string &path() const { return path_; }

private:
    std::string path_;
};
