// The seam between the window layer and the place pixels and input come from.
// The window layer declares and calls only this interface; the backends above
// it (the headless one painting into memory and taking injected input, the
// real-display one) plug in by registering a factory under their name, chosen
// with QVLT_BACKEND.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kernel/wintypes.h"

namespace qvlt::backend {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    virtual SIZE ScreenSize() = 0;
    virtual RECT WorkArea() = 0;
    // A top-level window appeared, moved or changed visibility.
    virtual void WindowChanged(HWND top) { (void)top; }
    virtual void WindowDestroyed(HWND top) { (void)top; }
    // New pixels of a top-level window are ready (compose and show them).
    virtual void Present(HWND top) { (void)top; }
    virtual void CursorChanged(HCURSOR cursor) { (void)cursor; }
    // SetCursorPos moved the pointer to a point of the screen: a real display
    // moves its own pointer there too.
    virtual void WarpPointer(POINT screen) { (void)screen; }
    // An edit control gained (true) or lost the keyboard focus: text input
    // from the native side is wanted only meanwhile.
    virtual void TextInput(bool on) { (void)on; }
    // Runs when a message loop finds nothing to do; true when it did something.
    virtual bool Idle() { return false; }
};

Backend& Current();
// The name of the backend Current() opens: QVLT_BACKEND, the test switch
// and the display variables decide.
std::string ChosenBackend();
using Factory = std::function<std::unique_ptr<Backend>()>;
// Makes a backend selectable by name; returns true so it can run at static
// initialisation.
bool RegisterFactory(const char* name, Factory factory);

} // namespace qvlt::backend
