// Windows: paths as main() received them (the ANSI code page) made wide for
// the W functions, and the system's words for an error.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>
#include <system_error>

namespace cli {

inline std::wstring WidePath(const std::string& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, out.data(), length);
    return out;
}

// Without the closing full stop and line end.
inline std::string ErrorText(DWORD error) {
    std::string text = std::system_category().message(static_cast<int>(error));
    while (!text.empty() && std::strchr(".\r\n ", text.back()) != nullptr) text.pop_back();
    return text;
}

}  // namespace cli
