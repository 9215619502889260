// What a resource script and the resource compiler give a Windows build: a
// dialog template built in memory and resources linked into a module. Code
// that carries its resources this way includes the header by its own name,
// as it would any library the system does not ship.
#pragma once

#include <windows.h>

#include <string>

extern "C" {

// The module that holds the code or data at `address`; see the platform's
// kernel for how a library learns its own handle while it loads.
HMODULE QvltModuleFromAddress(const void* address);

// Registers a resource of `module` as the linker would have placed it there:
// `type` and `name` are MAKEINTRESOURCE ids or UTF-8 names. The data is not
// copied and must stay valid while the module is loaded.
BOOL QvltRegisterResource(HMODULE module, LPCSTR type, LPCSTR name, const void* data, DWORD size);

} // extern "C"

namespace qvlt::user {

// Builds an in-memory dialog template; sizes are dialog units.
class DialogTemplate {
public:
    using Text = std::basic_string<WCHAR>;

    DialogTemplate(DWORD style, int x, int y, int cx, int cy, const Text& title,
                   const Text& face = Text(), int pointSize = 0, DWORD exStyle = 0);
    // cls is "BUTTON", "EDIT", "STATIC" or any registered class name; like a
    // resource compiler, WS_CHILD | WS_VISIBLE are added to the style.
    DialogTemplate& Add(const Text& cls, int id, const Text& text, DWORD style, int x, int y,
                        int cx, int cy, DWORD exStyle = 0);
    // The style as written, WS_CHILD added: an item the resource declares
    // NOT WS_VISIBLE (and perhaps WS_DISABLED) starts hidden (disabled).
    DialogTemplate& AddAsWritten(const Text& cls, int id, const Text& text, DWORD style, int x,
                                 int y, int cx, int cy, DWORD exStyle = 0);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(bytes_.data()); }
    const Text& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size() * sizeof(WCHAR); }

private:
    void Dword(DWORD v);
    void Str(const Text& s);
    Text bytes_; // whole words
};

} // namespace qvlt::user
