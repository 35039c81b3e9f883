// Text as the launcher's labels show it.
#include "launcher/label_text.hpp"

std::string labelText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '@') out += '@';
        out += c;
    }
    return out;
}
