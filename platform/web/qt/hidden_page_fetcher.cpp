#include "hidden_page_fetcher.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRegularExpression>

namespace web {
namespace {

// A page that never answers should not hold a connection for the whole run.
constexpr int kTransferTimeoutMs = 60'000;

}  // namespace

QUrl NavigationUrl(const QString& address) {
    const QString trimmed = address.trimmed();
    static const QRegularExpression schemePrefix(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const bool hasScheme = schemePrefix.match(trimmed).hasMatch();
    const QUrl url(hasScheme ? trimmed : QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        throw NavigationRefused("Cannot navigate to '" + address.toStdString() + "'");
    }
    return url;
}

HiddenPageFetcher::HiddenPageFetcher(QWidget* parent)
    : QWidget(parent), network_(new QNetworkAccessManager(this)) {
    setFocusPolicy(Qt::NoFocus);
}

void HiddenPageFetcher::Navigate(const QString& address) {
    QNetworkRequest request(NavigationUrl(address));
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    // Read and drop the body as it arrives so it is fetched whole.
    connect(reply, &QNetworkReply::readyRead, reply,
            [reply] { reply->skip(reply->bytesAvailable()); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        emit FetchEnded(reply->error());
    });
}

}  // namespace web
