// UTF-8 (the program's text) <-> Windows-1252 (the driver's 8-bit text).
#pragma once

#include <string>

namespace D2XXUnitnew::ansi {

// Characters with no Windows-1252 form, and malformed UTF-8, become '?'.
std::string FromUtf8(const std::string& utf8);

std::string ToUtf8(const std::string& ansi);

}  // namespace D2XXUnitnew::ansi
