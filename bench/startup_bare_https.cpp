// The bare window that, once shown, makes one HTTPS GET of the maker's page
// with Qt Network: the floor for the memory settled after start-up.
#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "startup_bare_form.h"
#include "thermaport_config.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    BuildBareForm(window);
    window.show();
    QNetworkAccessManager network;
    QTimer::singleShot(0, &network, [&network] {
        QNetworkReply* reply = network.get(QNetworkRequest(
            QUrl(QStringLiteral("https://" THERMAPORT_MAKER_HOST "/SW/thermaportV1.0.htm"))));
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [reply] { reply->skip(reply->bytesAvailable()); });
        QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    });
    return QApplication::exec();
}
