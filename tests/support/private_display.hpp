// An X server of a test's own (Xvfb on a free display number): windows of
// other tests never cover its windows, and it keeps no pixels of a covered
// window (no backing store), as a plain desktop does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/tempdir.hpp"

namespace testsupport {

class PrivateDisplay {
public:
    // A screen of width x height x 24 bits; DISPLAY names it while the
    // object lives (programs started meanwhile draw there).
    // std::runtime_error when the server does not start within 10 s.
    PrivateDisplay(int width, int height);
    // Ends the server and gives DISPLAY back.
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    std::string name;  // ":N"

private:
    TempDir dir;
    std::unique_ptr<Running> server;
    std::string oldDisplay;
    bool hadDisplay = false;
};

// Runs xdotool with these arguments on $DISPLAY; std::runtime_error with
// its message when it fails.
void xdotool(const std::vector<std::string>& args);

}  // namespace testsupport
