#include "loopback_http_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

namespace testing_support {
namespace {

void StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw std::runtime_error("no Winsock");
}

SOCKET ListenOnLoopback(unsigned short& port) {
    StartWinsock();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof(address);
    if (s == INVALID_SOCKET || bind(s, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return s;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = ListenOnLoopback(port_);
    if (listen(static_cast<SOCKET>(listener_), 4) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    stopping_ = true;
    closesocket(static_cast<SOCKET>(listener_));  // ends accept()
    thread_.join();
}

std::vector<std::string> LoopbackHttpServer::requestLines() const {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

void LoopbackHttpServer::Serve() {
    while (!stopping_) {
        const SOCKET client = accept(static_cast<SOCKET>(listener_), nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        std::string seen;
        char buffer[1024];
        while (seen.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard lock(mutex_);
            requestLines_.push_back(seen.substr(0, seen.find("\r\n")));
        }
        const std::string body = "<html><body>Thermaport</body></html>";
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        send(client, answer.data(), static_cast<int>(answer.size()), 0);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

unsigned short LoopbackHttpServer::ClosedPort() {
    unsigned short port = 0;
    closesocket(ListenOnLoopback(port));
    return port;
}

}  // namespace testing_support
