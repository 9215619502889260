#include "hostapp/QVLTComn/CodePageText.h"

#include <algorithm>
#include <climits>
#include <windows.h>

namespace qvlt::host {

namespace {

std::u16string ToWide(UINT cp, const std::string& s) {
    if (s.empty() || s.size() > INT_MAX) return std::u16string();
    const int n = static_cast<int>(s.size());
    int need = MultiByteToWideChar(cp, 0, s.data(), n, nullptr, 0);
    if (need <= 0) return std::u16string();
    std::u16string w(static_cast<size_t>(need), u'\0');
    if (MultiByteToWideChar(cp, 0, s.data(), n, w.data(), need) != need) return std::u16string();
    return w;
}

std::string FromWide(UINT cp, const std::u16string& w) {
    if (w.empty() || w.size() > INT_MAX) return std::string();
    const int n = static_cast<int>(w.size());
    int need = WideCharToMultiByte(cp, 0, w.data(), n, nullptr, 0, nullptr, nullptr);
    if (need <= 0) return std::string();
    std::string s(static_cast<size_t>(need), '\0');
    if (WideCharToMultiByte(cp, 0, w.data(), n, s.data(), need, nullptr, nullptr) != need)
        return std::string();
    return s;
}

// Both directions keep the bytes as they are when the conversion calls give
// nothing (a code page the platform cannot convert).
std::string Convert(UINT from, UINT to, const std::string& s) {
    // Every code page the platform has keeps ASCII as it is, and most paths
    // and texts are nothing else: they need no conversion at all.
    if (std::all_of(s.begin(), s.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return s;
    std::u16string w = ToWide(from, s);
    if (w.empty()) return s;
    std::string out = FromWide(to, w);
    return out.empty() ? s : out;
}

} // namespace

std::string Utf8ToAnsi(const std::string& strUtf8) {
    return Convert(CP_UTF8, CP_ACP, strUtf8);
}
std::string AnsiToUtf8(const std::string& strAnsi) {
    return Convert(CP_ACP, CP_UTF8, strAnsi);
}

} // namespace qvlt::host
