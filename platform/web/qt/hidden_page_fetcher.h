// The hidden page load: a child widget that renders nothing and, asked to
// navigate, fetches the address with a plain HTTP(S) GET and throws the body
// away. No page is parsed or shown and no script from it runs. Failures are
// ignored; only a request that cannot be made at all is an error.
#pragma once

#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "navigation.h"

class QNetworkAccessManager;

namespace web {

// The URL for an address as a browser's address bar takes it: one without a
// scheme is https. Throws NavigationRefused for anything but a valid http or
// https URL with a host.
QUrl NavigationUrl(const QString& address);

class HiddenPageFetcher : public QWidget {
    Q_OBJECT
public:
    explicit HiddenPageFetcher(QWidget* parent = nullptr);

    // Start fetching `address` and return at once; NavigationRefused if the
    // request cannot be made.
    void Navigate(const QString& address);

signals:
    // A fetch has ended, well or not (nothing in the program listens; tests do).
    void FetchEnded(QNetworkReply::NetworkError error);

private:
    QNetworkAccessManager* network_;
};

}  // namespace web
