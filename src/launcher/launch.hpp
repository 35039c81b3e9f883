#pragma once

// What the launcher's two buttons do: check the fields, save them, start
// the game or the relay server.

#include <string>
#include <vector>

#include "launcher/net_settings.hpp"

// The field labels, in tab order; messages name a field by its label.
extern const std::array<const char*, ITEM_COUNT> LABELS;

// The first fault of the fields in tab order (length, line breaks and, when
// starting, the port rule), or empty.
std::string checkSettings(const SaveData& data, bool starting);

struct Program {
    std::string path;
    std::vector<std::string> args;  // args[0] is the path
};

// An empty host starts "<folder>/zarvik-server" with {path, handle, port};
// any other "<folder>/zarvik" with {path, handle, port, host}.
Program programFor(const SaveData& data, const std::string& folder);

// Starts the program and never waits for it. Empty on success, else
// "couldn't start <path>: <reason>".
std::string startProgram(const Program& program);

// What the dialog shows of a button's outcome.
class LauncherView {
public:
    virtual ~LauncherView() = default;
    // The dialog's message line.
    virtual void showMessage(const std::string& text) = 0;
    // An alert; returns once it is closed.
    virtual void alert(const std::string& text) = 0;
};

// The buttons, given the fields' texts in tab order. Every message also goes
// to the error stream. pressStart answers whether the dialog closes (the
// program started); cancelling always closes it.
bool pressStart(const std::string& folder, const std::array<std::string, ITEM_COUNT>& fields,
                LauncherView& view);
void pressCancel(const std::string& folder, const std::array<std::string, ITEM_COUNT>& fields,
                 LauncherView& view);
