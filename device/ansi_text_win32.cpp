// The driver's 8-bit text on Windows: the system's ANSI code page (CP_ACP),
// the code page the vendor library's strings are in.
#include <windows.h>

#include <string>

#include "ansi_text.h"

namespace D2XXUnitnew::ansi {

namespace {

std::wstring ToWide(const std::string& text, UINT codePage) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string FromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    // CP_UTF8 takes no default character; the ANSI code page uses '?'.
    const char* unmappable = codePage == CP_UTF8 ? nullptr : "?";
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, unmappable, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, out.data(), length, unmappable, nullptr);
    return out;
}

}  // namespace

std::string FromUtf8(const std::string& utf8) {
    // Malformed UTF-8 decodes to U+FFFD, which no ANSI code page holds: '?'.
    return FromWide(ToWide(utf8, CP_UTF8), CP_ACP);
}

std::string ToUtf8(const std::string& ansi) { return FromWide(ToWide(ansi, CP_ACP), CP_UTF8); }

}  // namespace D2XXUnitnew::ansi
