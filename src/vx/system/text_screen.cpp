// Text alone on the window: line breaking and drawing.
#include "vx/system/text_screen.hpp"

#include <GL/gl.h>

#include <algorithm>

#include "vx/font/font.hpp"
#include "vx/system/screen.hpp"
#include "vx/system/window_pixels.hpp"

namespace {

int widthOf(VxFont& font, const std::string& text) { return VxFont::Bitmap(font, text.c_str()).width; }

// Bytes of the UTF-8 character that starts at text[i].
size_t charLength(const std::string& text, size_t i) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Breaks a word wider than a line: as many characters per line as fit, at
// least one.
void breakWord(VxFont& font, const std::string& word, int maxWidth, std::vector<std::string>& lines) {
    std::string line;
    for (size_t i = 0; i < word.size();) {
        const size_t n = charLength(word, i);
        const std::string longer = line + word.substr(i, n);
        if (!line.empty() && widthOf(font, longer) > maxWidth) {
            lines.push_back(line);
            line = word.substr(i, n);
        } else {
            line = longer;
        }
        i += n;
    }
    if (!line.empty()) lines.push_back(line);
}

// One paragraph's lines, appended.
void wrap(VxFont& font, const std::string& text, int maxWidth, std::vector<std::string>& lines) {
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = text.find_first_not_of(' ', i);
        if (start == std::string::npos) break;
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        i = end;
        const std::string longer = line.empty() ? word : line + " " + word;
        if (widthOf(font, longer) <= maxWidth) {
            line = longer;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        if (widthOf(font, word) <= maxWidth) {
            line = word;
            continue;
        }
        breakWord(font, word, maxWidth, lines);
        line = lines.back();  // the word's last piece takes the next words on
        lines.pop_back();
    }
    if (!line.empty()) lines.push_back(line);
}

}  // namespace

std::vector<std::string> VxTextScreen_lines(VxFont& font, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        wrap(font, text.substr(start, end - start), maxWidth, lines);
        start = end + 1;
    }
    return lines;
}

int VxTextScreen_pixelSize(int windowHeight) { return std::max(12, windowHeight / 24); }

void VxTextScreen_show(VxScreen& screen, VxFont& font, const std::string& text) {
    const int width = screen.getWidth(), height = screen.getHeight();
    const int size = VxTextScreen_pixelSize(height);
    font.setPixelSizes(size);
    const int lineHeight = size * 3 / 2;
    const std::vector<std::string> lines = VxTextScreen_lines(font, text, width - 2 * std::max(4, width / 16));
    {
        const VxWindowPixels pixels(width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The block centred; each line's baseline a line height below the last.
        int top = (height + int(lines.size()) * lineHeight) / 2;
        for (const std::string& line : lines) {
            top -= lineHeight;
            const VxFont::Bitmap bitmap(font, line.c_str());
            if (bitmap.width == 0 || bitmap.width > width || top < 0 || top + bitmap.height > height) continue;
            // Coverage as grey on black is white text with smooth edges.
            glRasterPos2i((width - bitmap.width) / 2, top + (lineHeight - bitmap.height) / 2);
            glDrawPixels(bitmap.width, bitmap.height, GL_LUMINANCE, GL_UNSIGNED_BYTE, bitmap.pixels.data());
        }
    }
    screen.swap();
}
