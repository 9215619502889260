// Real windows on a virtual X server for the window tests: the server itself,
// programs run with a deadline while this thread keeps dispatching, screen
// grabs, and real input through xdotool.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvlt::test {

// What a program run by Execute or Pumping gave.
struct Outcome {
    int status = -1; // exit status; -1 when killed at the deadline or not started
    std::string out; // its standard output
};

// Runs a program (searched in PATH) with a deadline; its input is /dev/null.
Outcome Execute(const std::vector<std::string>& args, int timeoutMs);

// Runs a program while this thread goes on dispatching its messages: the
// display thread may wait for the window's thread meanwhile.
Outcome Pumping(const std::vector<std::string>& args, int timeoutMs);

// Dispatches this thread's messages until `done` holds or the time is up.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

// A virtual X server on a display number it picks itself (-displayfd: it
// takes the first number without a lock file and reports it once it accepts
// clients). It dies with the test process.
class VirtualDisplay {
public:
    VirtualDisplay() = default;
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay() { Stop(); }

    // Starts an 800x600, 24-bit server; false when it did not come up.
    bool Start();
    void Stop();
    // ":<number>" once started, empty before.
    const std::string& Name() const { return m_name; }

private:
    int m_pid = 0;
    std::string m_name;
};

// The process's one virtual display, started on the first call, with the
// environment set so that the window layer opens its SDL backend on it. Call it
// before the backend is first used: the server then outlives the backend at
// exit. Gives the display name, or empty when the server did not start.
const std::string& UseSharedDisplay();

// The X screen as 0x00RRGGBB words.
struct Screen {
    int width = 0; // 0 when the grab failed
    int height = 0;
    std::vector<uint32_t> pixels;
    // 0xFF000000 outside the screen.
    uint32_t At(POINT p) const;
};

// Reads the whole screen back (xwd, converted to binary PPM).
Screen Grab();
// Grabs the screen until `done` holds for a grab or the time is up; gives
// the last grab.
Screen GrabUntil(const std::function<bool(const Screen&)>& done, int timeoutMs);
// A picture file decoded by ImageMagick's convert (BMP, JPEG, PNG ...) as a
// Screen of its size; width 0 when it could not be read.
Screen ReadPictureFile(const std::string& path);

// A program running beside the test (the window under test in a process of
// its own), its standard output and error into a file. Killed when the object
// goes while it still runs.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();

    // Starts it (searched in PATH); false when it could not be started.
    bool Start(const std::vector<std::string>& args, const std::string& outputFile);
    // Waits for its end: the exit status, or -1 when it is still running at the
    // deadline or was killed by a signal.
    int Wait(int timeoutMs);
    bool Running();

private:
    int m_pid = 0;
    int m_status = -1;
};

// Real X input and queries through xdotool, each while this thread keeps
// dispatching; true when xdotool succeeded. ClickAt waits until the pointer
// has moved there, so it must not be there already (xdotool would wait until
// its deadline).
bool ClickAt(int x, int y, const std::vector<int>& buttons = {1});
// Clicks button 1 at the centre of a window's screen rectangle.
bool ClickOn(HWND hwnd);
// Moves the pointer to a screen point and waits until X has moved it.
bool MoveTo(int x, int y);
// Presses or releases a button where the pointer is (a drag is ButtonDown,
// MoveTo, ButtonUp).
bool ButtonDown(int button = 1);
bool ButtonUp(int button = 1);
// Where the X pointer is; {-1, -1} when xdotool failed.
POINT PointerPosition();
// Types the text into whatever window has the X focus, 20 ms between keys.
bool TypeText(const std::string& text);
// Presses and releases X key names ("F5", "Left", "KP_Add"), 20 ms apart.
bool PressKeys(const std::vector<std::string>& keys);
// Resizes an X window (its id as xdotool prints it).
bool ResizeXWindow(const std::string& xid, int width, int height);
// The id of the visible X window whose title is exactly `title`; empty when none.
std::string VisibleXWindow(const std::string& title);
// The X window that has the keyboard focus (its id as xdotool prints it).
std::string FocusedXWindow();
// The screen rectangle of an X window (its id as xdotool prints it); empty
// when xdotool does not know it.
RECT XWindowRect(const std::string& xid);

} // namespace qvlt::test
