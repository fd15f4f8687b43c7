#include "loopback_http_server.h"

#include <QTcpSocket>
#include <stdexcept>

#include "wait_until.h"

namespace testing_support {

LoopbackHttpServer::LoopbackHttpServer() {
    if (!server_.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (socket->property("answered").toBool()) return;
                QByteArray seen = socket->property("seen").toByteArray() + socket->readAll();
                socket->setProperty("seen", seen);
                if (!seen.contains("\r\n\r\n")) return;
                requestLines_ << QString::fromLatin1(seen.left(seen.indexOf("\r\n")));
                socket->setProperty("answered", true);
                const QByteArray body =
                    "<html><body><script>document.title='ran'</script>Thermaport</body></html>";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                socket->disconnectFromHost();
            });
        }
    });
}

bool LoopbackHttpServer::waitForRequests(int count, int timeoutMs) {
    return WaitUntil([&] { return requestLines_.size() >= count; }, timeoutMs);
}

quint16 LoopbackHttpServer::ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace testing_support
