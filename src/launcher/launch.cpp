// What the launcher's buttons do: checks, the program to start, saving.
#include "launcher/launch.hpp"

#include <cstdio>
#include <cstring>

#include "vx/net/port.hpp"
#include "vx/system/process.hpp"

// Indexed by SaveItem, so LABELS[i] names data.items[i] in the messages of checkSettings.
const std::array<const char*, ITEM_COUNT> LABELS = {"ハンドルネーム", "ポート番号", "接続先IPアドレス"};

namespace {

// Trims each field at both ends before anything is checked or saved, so a port typed as " 30000 "
// is checked and saved as "30000".
SaveData trimmed(const std::array<std::string, ITEM_COUNT>& fields) {
    SaveData data;
    for (size_t i = 0; i < ITEM_COUNT; ++i) data.items[i] = trimValue(fields[i]);
    return data;
}

void toErrorStream(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

// Saves; a failure is shown and the button's path goes on.
void save(const std::string& folder, const SaveData& data, LauncherView& view) {
    std::string error = saveNetSettings(folder, data);
    // An empty result means the save worked; only a failure reaches the error stream and the
    // alert.
    if (error.empty()) return;
    toErrorStream(error);
    view.alert(error);
}

}  // namespace

std::string checkSettings(const SaveData& data, bool starting) {
    for (size_t i = 0; i < ITEM_COUNT; ++i) {
        const std::string& value = data.items[i];
        std::string label = LABELS[i];
        if (value.size() > MAX_VALUE_BYTES) return label + ": too long (at most 255 bytes)";
        if (value.find_first_of("\r\n") != std::string::npos) return label + ": line breaks are not allowed";
        int port;
        // The port is parsed only when starting, so cancelling still saves port text that passes
        // the length and line-break checks.
        if (i == ITEM_PORT && starting && !VxPort_parse(value.c_str(), port))
            return label + ": a whole number in 1..65535 is needed";
    }
    return "";
}

Program programFor(const SaveData& data, const std::string& folder) {
    const std::string& host = data.items[ITEM_HOST];
    Program p;
    // An empty host picks the server: with host "" and folder "/g" the path is "/g/zarvik-server",
    // and no host argument follows.
    p.path = folder + (host.empty() ? "/zarvik-server" : "/zarvik");
    p.args = {p.path, data.items[ITEM_HANDLE_NAME], data.items[ITEM_PORT]};
    if (!host.empty()) p.args.push_back(host);
    return p;
}

std::string startProgram(const Program& program) {
    int error = VxProcess_start(program.path, program.args);
    if (error == 0) return "";
    // The nonzero result is read as an errno value for the reason text.
    return "couldn't start " + program.path + ": " + std::strerror(error);
}

bool pressStart(const std::string& folder, const std::array<std::string, ITEM_COUNT>& fields,
                LauncherView& view) {
    SaveData data = trimmed(fields);
    std::string fault = checkSettings(data, true);
    if (fault.empty()) {
        // Saving comes before the start; a failed save shows an alert but does not stop the
        // program from starting.
        save(folder, data, view);
        fault = startProgram(programFor(data, folder));
        if (fault.empty()) return true;
    }
    toErrorStream(fault);
    view.showMessage(fault);
    return false;
}

void pressCancel(const std::string& folder, const std::array<std::string, ITEM_COUNT>& fields,
                 LauncherView& view) {
    SaveData data = trimmed(fields);
    // On a fault nothing is saved and the view is not called; the message goes only to the error
    // stream.
    std::string fault = checkSettings(data, false);
    if (fault.empty())
        save(folder, data, view);
    else
        toErrorStream(fault);
}
