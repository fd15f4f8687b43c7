// Standard output and standard error as the program writes them: through C
// stdio, with the system's reason for the first write that failed kept, so
// that a full disk or a closed pipe is reported rather than lost.
#pragma once

#include <cstdio>
#include <streambuf>
#include <string>

namespace cli {

class StdioOutput final : public std::streambuf {
public:
    explicit StdioOutput(std::FILE* file) : file_(file) {}

    // The system's words for the first failed write or flush ("No space
    // left on device"); empty while none has failed.
    std::string Failure() const;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize size) override;
    int sync() override;

private:
    bool Failed(bool failed);

    std::FILE* file_;
    int error_ = 0;  // errno of the first failure; -1 when stdio set none
};

}  // namespace cli
