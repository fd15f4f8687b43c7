// UTF-8 (the program's text) <-> the driver's 8-bit text: the system's ANSI
// code page on Windows (ansi_text_win32.cpp), Windows-1252 elsewhere
// (ansi_text_cp1252.cpp). The build picks one.
#pragma once

#include <string>

namespace D2XXUnitnew::ansi {

// Characters with no form in the 8-bit code page, and malformed UTF-8,
// become '?'.
std::string FromUtf8(const std::string& utf8);

std::string ToUtf8(const std::string& ansi);

}  // namespace D2XXUnitnew::ansi
