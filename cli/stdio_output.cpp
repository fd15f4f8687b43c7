#include "stdio_output.h"

#include <cerrno>
#include <cstring>

namespace cli {

bool StdioOutput::Failed(bool failed) {
    if (failed && error_ == 0) error_ = errno != 0 ? errno : -1;
    return failed;
}

std::string StdioOutput::Failure() const {
    if (error_ == 0) return {};
    if (error_ < 0) return "the output could not be written";
    return std::strerror(error_);
}

StdioOutput::int_type StdioOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    errno = 0;
    if (Failed(std::fputc(c, file_) == EOF)) return traits_type::eof();
    return c;
}

std::streamsize StdioOutput::xsputn(const char* text, std::streamsize size) {
    errno = 0;
    const std::size_t written = std::fwrite(text, 1, static_cast<std::size_t>(size), file_);
    Failed(written != static_cast<std::size_t>(size));
    return static_cast<std::streamsize>(written);
}

int StdioOutput::sync() {
    errno = 0;
    return Failed(std::fflush(file_) != 0) ? -1 : 0;
}

}  // namespace cli
