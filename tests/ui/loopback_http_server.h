// A one-page HTTP server on 127.0.0.1 for tests: records each request's
// first line and answers 200 with a small page.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace testing_support {

class LoopbackHttpServer {
public:
    LoopbackHttpServer();
    quint16 port() const { return server_.serverPort(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // "GET /path HTTP/1.1" of each request received so far.
    const QStringList& requestLines() const { return requestLines_; }
    // Wait (running the event loop) until `count` requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

    // A port on 127.0.0.1 that nothing listens on.
    static quint16 ClosedPort();

private:
    QTcpServer server_;
    QStringList requestLines_;
};

}  // namespace testing_support
