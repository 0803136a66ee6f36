#include "cloud/auth/password_breach_check.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QUrl>

#include <functional>

#include "app/state/state_container.h"
#include "cloud/auth/sign_in_clock.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

constexpr qsizetype kPrefixLength = 5;
constexpr qsizetype kSuffixLength = 35;

// Upper-case hexadecimal SHA-1 of the password's UTF-8 bytes; the bytes
// are wiped once hashed.
QString sha1Hex(const QString& password) {
  QByteArray bytes = password.toUtf8();
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
  bytes.fill('\0');
  return QString::fromLatin1(digest.toHex()).toUpper();
}

}  // namespace

PasswordBreachCheck::~PasswordBreachCheck() = default;

bool rangeAnswerListsSuffix(const QByteArray& body, QStringView suffix) {
  for (const QByteArray& raw : body.split('\n')) {
    const QByteArray line = raw.trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon != suffix.size()) continue;
    if (QString::fromLatin1(line.left(colon)).toUpper() != suffix) continue;
    bool whole = false;
    const qlonglong count = line.mid(colon + 1).trimmed().toLongLong(&whole);
    if (whole && count > 0) return true;
  }
  return false;
}

HibpPasswordBreachCheck::HibpPasswordBreachCheck(QString rangeEndpoint, std::shared_ptr<Clock> clock,
                                                 std::shared_ptr<QNetworkAccessManager> network)
    : rangeEndpoint_(std::move(rangeEndpoint)), clock_(std::move(clock)), network_(std::move(network)) {}

HibpPasswordBreachCheck::~HibpPasswordBreachCheck() = default;

QFuture<bool> HibpPasswordBreachCheck::isBreached(const QString& password) {
  const QString hash = sha1Hex(password);
  const QString suffix = hash.mid(kPrefixLength);
  const QUrl url(rangeEndpoint_ + hash.left(kPrefixLength), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()) {
    return QtFuture::makeReadyFuture(false);
  }
  if (!network_) network_ = std::make_shared<QNetworkAccessManager>();
  QNetworkRequest request(url);
  request.setRawHeader(QByteArrayLiteral("Add-Padding"), QByteArrayLiteral("true"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The clock decides; this only frees a reply that never ends.
  request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kBreachCheckTimeout).count()) + 1000);

  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  QFuture<bool> result = promise->future();
  const auto settle = [promise](bool breached) {
    if (promise->future().isFinished()) return;
    promise->addResult(breached);
    promise->finish();
  };
  QFuture<HttpResponse> exchange =
      sendHttp(*network_, request, QByteArrayLiteral("GET"), QByteArray(), kMaxBreachAnswerBytes);
  std::shared_ptr<Timer> limit = clock_->startTimer(kBreachCheckTimeout, [settle, exchange]() mutable {
    settle(false);
    exchange.cancel();
  });
  // The manager goes with the last request that uses it.
  whenFinished(exchange, [settle, limit, suffix, network = network_](const QFuture<HttpResponse>& answered) {
    limit->cancel();
    if (!holdsValue(answered)) return settle(false);
    const HttpResponse response = answered.result();
    settle(response.statusCode == 200 && rangeAnswerListsSuffix(response.body, suffix));
  });
  return result;
}

const ComputedProvider<std::shared_ptr<Clock>> signInClockProvider(
    QStringLiteral("signInClockProvider"), [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

const ComputedProvider<std::shared_ptr<QNetworkAccessManager>> passwordBreachHttpClientProvider(
    QStringLiteral("passwordBreachHttpClientProvider"),
    [](Ref&) -> std::shared_ptr<QNetworkAccessManager> { return nullptr; });

const ComputedProvider<std::shared_ptr<PasswordBreachCheck>> passwordBreachCheckProvider(
    QStringLiteral("passwordBreachCheckProvider"), [](Ref& ref) -> std::shared_ptr<PasswordBreachCheck> {
      return std::make_shared<HibpPasswordBreachCheck>(QString::fromLatin1(kBreachRangeEndpoint),
                                                       ref.watch(signInClockProvider),
                                                       ref.watch(passwordBreachHttpClientProvider));
    });

}  // namespace pv
