#include "split/cloud/loftdesk_split_claim_service.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>

#include <utility>

#include "app/state/state_container.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "keychain/secret_store.h"
#include "keychain/secret_store_provider.h"
#include "network/http_exchange.h"
#include "split/cloud/send_within_limit.h"

namespace pv {
namespace {

Q_LOGGING_CATEGORY(lcSplitClaim, "pv.split.claim")

constexpr qsizetype kLoggedBodyLimit = 500;

QObject* application() { return QCoreApplication::instance(); }

QString pendingKey() { return QString::fromLatin1(CloudSplitClaimService::kPendingClaimKey); }

// A refusal's body for the diagnostic line: cut short, and without either
// credential should the answer repeat it.
QString loggedBody(const QByteArray& body, const QString& idToken, const QString& claimToken) {
  QString text = QString::fromUtf8(body.left(kLoggedBodyLimit * 4)).left(kLoggedBodyLimit);
  if (!idToken.isEmpty()) text.replace(idToken, QStringLiteral("<token>"));
  if (!claimToken.isEmpty()) text.replace(claimToken, QStringLiteral("<claim>"));
  return text;
}

}  // namespace

CloudSplitClaimService::CloudSplitClaimService(std::shared_ptr<SecretStore> keychain, SplitClaimSettings settings,
                                               std::shared_ptr<Clock> clock)
    : keychain_(std::move(keychain)), settings_(std::move(settings)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()), network_(new QNetworkAccessManager()) {}

CloudSplitClaimService::~CloudSplitClaimService() { network_->deleteLater(); }

std::shared_ptr<CloudSplitClaimService> CloudSplitClaimService::make(std::shared_ptr<SecretStore> keychain,
                                                                     SplitClaimSettings settings,
                                                                     std::shared_ptr<Clock> clock) {
  std::shared_ptr<CloudSplitClaimService> service(
      new CloudSplitClaimService(std::move(keychain), std::move(settings), std::move(clock)));
  service->load();
  return service;
}

void CloudSplitClaimService::load() {
  if (!keychain_) {
    loaded_ = QtFuture::makeReadyFuture();
    return;
  }
  QFuture<std::optional<QString>> read;
  try {
    read = keychain_->read(pendingKey());
  } catch (...) {
    read = QtFuture::makeExceptionalFuture<std::optional<QString>>(std::current_exception());
  }
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  loaded_ = promise->future();
  std::shared_ptr<CloudSplitClaimService> self = shared_from_this();
  whenFinished(application(), read, [self, promise](const QFuture<std::optional<QString>>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      qCWarning(lcSplitClaim).noquote() << "LoftdeskSplitClaimService: the pending claim is kept for this run only:"
                                        << failureText(failure);
    } else if (!self->changedWhileLoading_ && holdsValue(ended) && ended.result() &&
               SplitClaimWire::isClaimToken(*ended.result())) {
      self->pending_ = ended.result();
    }
    // A claim taken while the keychain was read goes to it now.
    if (self->changedWhileLoading_) self->persist();
    promise->finish();
  });
}

QFuture<void> CloudSplitClaimService::loaded() const { return loaded_; }

bool CloudSplitClaimService::captureFromUri(const QUrl& uri) {
  std::optional<QString> token = SplitClaimWire::claimTokenOf(uri);
  if (!token) return false;
  setPending(std::move(token));
  return true;
}

void CloudSplitClaimService::discardPending() { setPending(std::nullopt); }

void CloudSplitClaimService::setPending(std::optional<QString> token) {
  pending_ = std::move(token);
  if (!loaded_.isFinished()) {
    changedWhileLoading_ = true;
    return;
  }
  persist();
}

void CloudSplitClaimService::persist() {
  if (!keychain_) return;
  // One write at a time, the last state written last.
  if (writing_) {
    dirty_ = true;
    return;
  }
  writing_ = true;
  dirty_ = false;
  QFuture<void> step;
  try {
    step = pending_ ? keychain_->write(pendingKey(), *pending_) : keychain_->remove(pendingKey());
  } catch (...) {
    step = QtFuture::makeExceptionalFuture<void>(std::current_exception());
  }
  std::shared_ptr<CloudSplitClaimService> self = shared_from_this();
  whenFinished(application(), step, [self](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) {
      qCWarning(lcSplitClaim).noquote() << "LoftdeskSplitClaimService: the pending claim is kept for this run only:"
                                        << failureText(failure);
    }
    self->writing_ = false;
    if (self->dirty_) self->persist();
  });
}

QFuture<std::optional<LoftdeskSplitClaimOutcome>> CloudSplitClaimService::redeemPending(const QString& displayName,
                                                                                        CredentialRefresh refresh,
                                                                                        const QString& idToken) {
  std::shared_ptr<CloudSplitClaimService> self = shared_from_this();
  return thenOn(application(), loaded_,
                [self, displayName, refresh = std::move(refresh),
                 idToken]() mutable -> QFuture<std::optional<LoftdeskSplitClaimOutcome>> {
                  if (!self->pending_) return QtFuture::makeReadyFuture(std::optional<LoftdeskSplitClaimOutcome>());
                  const QString token = *self->pending_;
                  return thenOn(application(), self->redeemToken(displayName, std::move(refresh), idToken, token),
                                [self, token](const std::optional<LoftdeskSplitClaimOutcome>& outcome) {
                                  // A later link stays pending.
                                  if (outcome && self->pending_ == token) self->setPending(std::nullopt);
                                  return outcome;
                                });
                });
}

QFuture<LoftdeskSplitClaimOutcome> CloudSplitClaimService::redeemManualToken(const QString& displayName,
                                                                             CredentialRefresh refresh,
                                                                             const QString& idToken,
                                                                             const QString& claimToken) {
  return thenOn(application(), redeemToken(displayName, std::move(refresh), idToken, claimToken),
                [](const std::optional<LoftdeskSplitClaimOutcome>& outcome) {
                  if (!outcome) throw LoftdeskSplitClaimException(LoftdeskSplitClaimProblem::unreachable);
                  return *outcome;
                });
}

QFuture<std::optional<LoftdeskSplitClaimOutcome>> CloudSplitClaimService::redeemToken(const QString& displayName,
                                                                                      CredentialRefresh refresh,
                                                                                      const QString& idToken,
                                                                                      const QString& claimToken) {
  const std::optional<QUrl> function = settings_.usableClaimFunction();
  if (!function) {
    qCWarning(lcSplitClaim).noquote()
        << "LoftdeskSplitClaimService: LinkMember failed (kept for retry): no usable claim address is set";
    return QtFuture::makeReadyFuture(std::optional<LoftdeskSplitClaimOutcome>());
  }
  std::shared_ptr<CloudSplitClaimService> self = shared_from_this();
  const QByteArray body = SplitClaimWire::requestBody(claimToken, displayName);
  CredentialedSend send = [self, url = *function, body](const QString& token) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + token.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    return withinLimit(sendHttp(*self->network_, request, QByteArrayLiteral("POST"), body, SplitClaimWire::kAnswerLimit),
                       *self->clock_, kSendLimit);
  };
  QFuture<HttpResponse> answered;
  try {
    answered = sendRetryingOnUnauthorized(std::move(refresh), std::move(send), idToken, clock_);
  } catch (...) {
    answered = QtFuture::makeExceptionalFuture<HttpResponse>(std::current_exception());
  }
  return continueOn(application(), answered,
                    [idToken, claimToken](const QFuture<HttpResponse>& ended) -> std::optional<LoftdeskSplitClaimOutcome> {
                      if (const std::exception_ptr failure = failureOf(ended); failure || !holdsValue(ended)) {
                        qCWarning(lcSplitClaim).noquote()
                            << "LoftdeskSplitClaimService: LinkMember failed (kept for retry):"
                            << (failure ? failureText(failure) : QStringLiteral("cancelled"));
                        return std::nullopt;
                      }
                      const HttpResponse& response = ended.result();
                      const std::optional<LoftdeskSplitClaimOutcome> outcome =
                          SplitClaimWire::readAnswer(response.statusCode, response.body);
                      if (!outcome) {
                        qCWarning(lcSplitClaim).noquote()
                            << QStringLiteral("LoftdeskSplitClaimService: LinkMember %1 (kept for retry)")
                                   .arg(response.statusCode);
                      } else if (response.statusCode != 200) {
                        qCWarning(lcSplitClaim).noquote()
                            << QStringLiteral("LoftdeskSplitClaimService: LinkMember %1: %2")
                                   .arg(response.statusCode)
                                   .arg(loggedBody(response.body, idToken, claimToken));
                      }
                      return outcome;
                    });
}

const ComputedProvider<SplitClaimSettings> splitClaimSettingsProvider(QStringLiteral("splitClaimSettingsProvider"),
                                                                      [](Ref&) { return SplitClaimSettings::ofBuild(); });

Override splitClaimServiceOverride() {
  return Override::of(loftdeskSplitClaimServiceProvider,
                      ComputedProvider<std::shared_ptr<LoftdeskSplitClaimService>>(
                          QStringLiteral("loftdeskSplitClaimServiceProvider"),
                          [](Ref& ref) -> std::shared_ptr<LoftdeskSplitClaimService> {
                            return CloudSplitClaimService::make(ref.read(secretStoreProvider),
                                                                ref.read(splitClaimSettingsProvider), nullptr);
                          }));
}

}  // namespace pv
