// A one-page HTTP server on 127.0.0.1 for the Windows tests, on its own
// thread: records each request's first line and answers 200 with a small
// page.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }
    // "GET /path HTTP/1.1" of each request received so far.
    std::vector<std::string> requestLines() const;

    // A port on 127.0.0.1 that nothing listens on.
    static unsigned short ClosedPort();

private:
    void Serve();

    std::uintptr_t listener_;  // a SOCKET
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};

}  // namespace testing_support
