/*
 * Makes Qt's asynchronous GET behave as a blocking call by running a local event loop until the
 * reply has finished.
 */
#include "platform/http.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace platform {

namespace {
// More than any answer the program reads; a larger body is no answer of ours.
constexpr qint64 kMaxBody = 64 * 1024;
}  // namespace

QString httpGet(const QString& url, int timeoutMs) {
    const QUrl target(url);
    if (!target.isValid() || target.scheme().isEmpty())
        return QString();
    QNetworkAccessManager manager;
    QNetworkRequest request(target);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager.get(request);
    QEventLoop loop;
    // The transfer timeout starts anew whenever data arrives, so a slow trickle could outlast it;
    // this timer bounds the whole request. abort() also emits finished, which ends the loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    // A reply already finished would not emit the signal again, and the loop would wait forever.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    QString body;
    if (reply->error() == QNetworkReply::NoError)
        body = QString::fromLatin1(reply->read(kMaxBody));
    reply->deleteLater();
    return body;
}

}  // namespace platform
