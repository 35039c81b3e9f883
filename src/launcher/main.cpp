// zarvik-launcher: the dialog that edits the network settings and starts the
// game or the relay server.

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/label_text.hpp"
#include "launcher/launch.hpp"
#include "vx/file/path.hpp"

namespace {

const char* const CAPTION = "zarvik オンラインモード";
const char* const WINDOW_CLASS = "zarvik-launcher";
// Dialog units of the layout; each is two pixels.
constexpr int UNIT = 2;
constexpr Fl_Fontsize TEXT_SIZE = 14;
constexpr Fl_Fontsize MESSAGE_SIZE = 13;

class Dialog : public LauncherView {
public:
    explicit Dialog(std::string folder) : folder(std::move(folder)), window(256 * UNIT, 128 * UNIT, CAPTION) {
        window.xclass(WINDOW_CLASS);
        static const int ROWS[ITEM_COUNT] = {10, 42, 74};
        for (size_t i = 0; i < ITEM_COUNT; ++i) {
            int y = ROWS[i];
            auto* label = new Fl_Box(4 * UNIT, (y + 2) * UNIT, 120 * UNIT, 8 * UNIT, LABELS[i]);
            label->align(FL_ALIGN_RIGHT | FL_ALIGN_INSIDE);
            label->labelsize(TEXT_SIZE);
            fields[i] = new Fl_Input(132 * UNIT, y * UNIT, 120 * UNIT, 12 * UNIT);
            fields[i]->textsize(TEXT_SIZE);
        }
        message = new Fl_Box(4 * UNIT, 88 * UNIT, 248 * UNIT, 16 * UNIT);
        message->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
        message->labelsize(MESSAGE_SIZE);
        message->labelcolor(FL_DARK_RED);
        auto* start = new Fl_Return_Button(4 * UNIT, 108 * UNIT, 120 * UNIT, 14 * UNIT, "開始");
        start->labelsize(TEXT_SIZE);
        start->callback(onStart, this);
        auto* cancel = new Fl_Button(132 * UNIT, 108 * UNIT, 120 * UNIT, 14 * UNIT, "キャンセル");
        cancel->labelsize(TEXT_SIZE);
        cancel->callback(onCancel, this);
        window.end();
        // Esc and the close box take the cancel path.
        window.callback(onCancel, this);

        SaveData data = loadNetSettings(this->folder);
        for (size_t i = 0; i < ITEM_COUNT; ++i) fields[i]->value(data.items[i].c_str());
    }

    void show() {
        window.show();
        fields[ITEM_HANDLE_NAME]->take_focus();
    }

    // A text too long for the line shows whole in the line's tooltip.
    void showMessage(const std::string& text) override {
        std::string shown = labelText(text);
        message->copy_label(shown.c_str());
        message->copy_tooltip(text.empty() ? nullptr : shown.c_str());
    }

    void alert(const std::string& text) override { fl_alert("%s", labelText(text).c_str()); }

private:
    std::array<std::string, ITEM_COUNT> texts() const {
        std::array<std::string, ITEM_COUNT> t;
        for (size_t i = 0; i < ITEM_COUNT; ++i) t[i] = fields[i]->value();
        return t;
    }

    static void onStart(Fl_Widget*, void* self) {
        auto* d = static_cast<Dialog*>(self);
        d->showMessage("");
        if (pressStart(d->folder, d->texts(), *d)) d->window.hide();
    }

    static void onCancel(Fl_Widget*, void* self) {
        auto* d = static_cast<Dialog*>(self);
        pressCancel(d->folder, d->texts(), *d);
        d->window.hide();
    }

    std::string folder;
    Fl_Double_Window window;
    std::array<Fl_Input*, ITEM_COUNT> fields{};
    Fl_Box* message = nullptr;
};

}  // namespace

int main() {
    // Relative paths and the started program work from the launcher's folder.
    const std::string& folder = VxPath_exeDir();
    if (::chdir(folder.c_str()) != 0)
        std::fprintf(stderr, "couldn't enter %s: %s\n", folder.c_str(), std::strerror(errno));

    // Every widget and alert draws with a Japanese font, so no label shows
    // boxes. Under Xft a leading blank asks for the regular style (a first
    // letter 'I', 'B' or 'P' would be read as italic, bold or both).
    Fl::set_font(FL_HELVETICA, " IPAGothic");
    fl_message_font(FL_HELVETICA, TEXT_SIZE);
    fl_message_title_default(CAPTION);

    Dialog dialog(folder);
    dialog.show();
    Fl::run();
    return 0;
}
