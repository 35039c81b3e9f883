#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The one window with its OpenGL context: a handle onto a shared state.
// The first handle opens it (and SDL), the last one shuts both down.
class VxScreen {
public:
    struct Settings {
        uint16_t width = 640;
        uint16_t height = 480;
        bool fullscreen = false;
        bool operator==(const Settings& o) const {
            return width == o.width && height == o.height && fullscreen == o.fullscreen;
        }
        bool operator!=(const Settings& o) const { return !(*this == o); }
    };
    // Read only when a window is opened. 0 x 0 asks for the desktop size.
    static Settings settings;

    class Impl;

    // Opens the window or attaches to the open one. std::out_of_range with
    // SDL's error text when SDL or every video mode fails.
    VxScreen();

    void clear();
    void swap();
    // The window's title; TITLE unless something says more for a while.
    void setCaption(const std::string& text);
    static constexpr const char* TITLE = "zarvik";
    void setViewport(uint16_t x, uint16_t y, uint16_t width, uint16_t height);
    double getAspect() const;
    uint16_t getWidth() const;
    uint16_t getHeight() const;

    const std::shared_ptr<Impl>& getImpl() const { return impl; }

private:
    std::shared_ptr<Impl> impl;
};
