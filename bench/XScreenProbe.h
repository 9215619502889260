// A virtual X server for the process benchmarks and a connection to it that
// reads single pixels of the screen, kept apart from the window layer's
// headers (Xlib's names would clash with them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvlt::bench {

// Xvfb on a display number it picks itself, stopped with the object.
class VirtualScreen {
public:
    VirtualScreen() = default;
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen();

    // Starts a 24-bit server of w x h pixels and connects to it.
    bool Start(int w, int h);
    // ":<number>" once started.
    const std::string& Name() const { return m_name; }
    // The screen's pixel as 0x00RRGGBB; 0xFF000000 when it cannot be read.
    uint32_t Pixel(int x, int y) const;

private:
    int m_pid = 0;
    void* m_display = nullptr;
    std::string m_name;
};

} // namespace qvlt::bench
