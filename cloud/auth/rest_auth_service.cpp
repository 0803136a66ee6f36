#include "cloud/auth/rest_auth_service.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>

#include <nlohmann/json.hpp>

#include <utility>

#include "cloud/auth/identity_answers.h"
#include "cloud/auth/kept_sign_in.h"
#include "cloud/auth/second_factor_challenge.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/future_watch.h"
#include "core/json_text.h"
#include "keychain/secret_store.h"
#include "keychain/secure_item_delete.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

constexpr int kOk = 200;
// Far above any answer of the service; a longer one is not its answer.
constexpr qint64 kAnswerLimit = 256 * 1024;

void checkOrigin(const QUrl& origin, const char* field, bool allowLoopbackHttp) {
  const bool bare = origin.isValid() && !origin.host().isEmpty() && origin.userInfo().isEmpty() &&
                    !origin.hasQuery() && !origin.hasFragment() && (origin.path().isEmpty() || origin.path() == "/");
  const bool https = origin.scheme() == QStringLiteral("https");
  const bool loopback = allowLoopbackHttp && origin.scheme() == QStringLiteral("http") &&
                        origin.host() == QStringLiteral("127.0.0.1");
  if (!bare || !(https || loopback)) {
    throw ArgumentError(field, allowLoopbackHttp ? "must be an https origin or http://127.0.0.1"
                                                 : "must be an https origin");
  }
}

QString keyOf(const AuthSession& session) { return session.uid.value_or(QString()); }

void checkAnswered(const HttpResponse& response) {
  if (response.statusCode != kOk) throw identityErrorOf(response.statusCode, response.body);
}

}  // namespace

struct RestAuthService::User {
  AuthSession session;
  QString refreshToken;
  std::optional<QString> idToken;
  QDateTime idTokenExpiry;
};

struct RestAuthService::Watchers {
  struct Listener {
    std::function<void(const AuthSession&)> onValue;
    bool signedIn = false;
  };
  // Ends its listener's deliveries when dropped.
  struct Subscription {
    std::weak_ptr<Watchers> watchers;
    std::uint64_t id = 0;
    ~Subscription() {
      if (const std::shared_ptr<Watchers> alive = watchers.lock()) alive->listeners.erase(id);
    }
  };

  // A session lost without the user's choice reaches each listener that saw
  // it as refreshRefused.
  void deliver(std::uint64_t id) {
    const auto found = listeners.find(id);
    if (found == listeners.end()) return;
    Listener& listener = found->second;
    if (!session.signedIn()) {
      const bool forced = listener.signedIn && !userSignOut->isMarked();
      listener.signedIn = false;
      const std::function<void(const AuthSession&)> onValue = listener.onValue;
      onValue(forced ? AuthSession::refusedSignOut() : AuthSession::signedOut());
      return;
    }
    if (!listener.signedIn) userSignOut->clear();  // a new session starts with no pending choice
    listener.signedIn = true;
    const std::function<void(const AuthSession&)> onValue = listener.onValue;
    onValue(session);
  }

  std::shared_ptr<UserInitiatedSignOut> userSignOut;
  AuthSession session;
  std::map<std::uint64_t, Listener> listeners;
  std::uint64_t last = 0;
};

RestAuthService::RestAuthService(IdentityEndpoints endpoints, std::shared_ptr<UserInitiatedSignOut> userSignOut,
                                 std::shared_ptr<SecretStore> keychain, std::shared_ptr<Clock> clock,
                                 bool allowLoopbackHttp)
    : endpoints_(std::move(endpoints)), userSignOut_(std::move(userSignOut)), keychain_(std::move(keychain)),
      clock_(std::move(clock)), anchor_(std::make_unique<QObject>()),
      network_(std::make_unique<QNetworkAccessManager>()), watchers_(std::make_shared<Watchers>()),
      keychainTurn_(QtFuture::makeReadyFuture()) {
  checkOrigin(endpoints_.identityOrigin, "identityOrigin", allowLoopbackHttp);
  checkOrigin(endpoints_.tokenOrigin, "tokenOrigin", allowLoopbackHttp);
  if (endpoints_.apiKey.trimmed().isEmpty()) throw ArgumentError("apiKey", "must not be empty");
  if (!userSignOut_) throw ArgumentError("userSignOut", "must be given");
  if (!keychain_) throw ArgumentError("keychain", "must be given");
  if (!clock_) throw ArgumentError("clock", "must be given");
  watchers_->userSignOut = userSignOut_;
}

RestAuthService::~RestAuthService() {
  // Pending answers are dropped with the anchor before the state they read.
  anchor_.reset();
  network_.reset();
}

AuthSession RestAuthService::current() const { return user_ ? user_->session : AuthSession::signedOut(); }

EventSource<AuthSession> RestAuthService::watch() const {
  const std::weak_ptr<Watchers> weak = watchers_;
  return [weak](std::function<void(const AuthSession&)> onValue, std::function<void(std::exception_ptr)>) {
    const std::shared_ptr<Watchers> watchers = weak.lock();
    if (!watchers) return std::shared_ptr<void>();
    const std::uint64_t id = ++watchers->last;
    watchers->listeners.emplace(id, Watchers::Listener{std::move(onValue)});
    auto subscription = std::make_shared<Watchers::Subscription>();
    subscription->watchers = watchers;
    subscription->id = id;
    watchers->deliver(id);
    return std::shared_ptr<void>(std::move(subscription));
  };
}

void RestAuthService::tell() {
  watchers_->session = current();
  std::vector<std::uint64_t> ids;
  for (const auto& [id, listener] : watchers_->listeners) ids.push_back(id);
  const std::shared_ptr<Watchers> watchers = watchers_;
  for (const std::uint64_t id : ids) watchers->deliver(id);
}

QFuture<std::optional<QString>> RestAuthService::freshIdToken() { return token(false); }

QFuture<std::optional<QString>> RestAuthService::forceFreshIdToken() { return token(true); }

QUrl RestAuthService::endpoint(const QUrl& origin, const QString& path) {
  QUrl url = origin;
  url.setPath(path);
  return url;
}

QFuture<HttpResponse> RestAuthService::post(const QUrl& url, const QByteArray& contentType, const QByteArray& body) {
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kRequestLimit).count()));
  request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
  // In a header, not the query, so that no address ever holds the key.
  request.setRawHeader(QByteArrayLiteral("X-Goog-Api-Key"), endpoints_.apiKey.toUtf8());
  return sendHttp(*network_, request, QByteArrayLiteral("POST"), body, kAnswerLimit);
}

QFuture<std::optional<QString>> RestAuthService::token(bool forceRefresh) {
  if (!user_) return QtFuture::makeReadyFuture(std::optional<QString>());
  if (!forceRefresh && user_->idToken.has_value() &&
      clock_->now().addSecs(kTokenMargin.count()) < user_->idTokenExpiry) {
    return QtFuture::makeReadyFuture(std::optional<QString>(*user_->idToken));
  }
  if (refreshing_) return *refreshing_;
  const QByteArray body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(user_->refreshToken);
  const QFuture<HttpResponse> answered =
      post(endpoint(endpoints_.tokenOrigin, QStringLiteral("/v1/token")),
           QByteArrayLiteral("application/x-www-form-urlencoded"), body);
  const std::uint64_t session = sessionGeneration_;
  const std::uint64_t renewal = tokenGeneration_;
  QFuture<std::optional<QString>> refreshed = continueOn(
      anchor_.get(), answered,
      [this, session, renewal](const QFuture<HttpResponse>& ended) -> QFuture<std::optional<QString>> {
        const bool current = session == sessionGeneration_ && user_ != nullptr;
        // A re-authentication meanwhile gave newer tokens than this answer's.
        // Its answer, whatever it was, is about the older ones.
        if (current && renewal != tokenGeneration_) return QtFuture::makeReadyFuture(user_->idToken);
        if (current) refreshing_.reset();
        // A transport failure leaves the session as it is.
        if (const std::exception_ptr failure = failureOf(ended)) {
          return QtFuture::makeExceptionalFuture<std::optional<QString>>(failure);
        }
        if (!holdsValue(ended)) return QtFuture::makeReadyFuture(std::optional<QString>());
        const HttpResponse& response = ended.result();
        if (response.statusCode != kOk) {
          const IdentityServiceError error = identityErrorOf(response.statusCode, response.body);
          if (current && isSessionRefusal(error.code())) end();
          return QtFuture::makeExceptionalFuture<std::optional<QString>>(std::make_exception_ptr(error));
        }
        const std::optional<IdentityTokens> tokens = readRefreshAnswer(response.body);
        if (!tokens) {
          return QtFuture::makeExceptionalFuture<std::optional<QString>>(
              std::make_exception_ptr(IdentityServiceError(QStringLiteral("unknown"), response.statusCode)));
        }
        if (!current) return QtFuture::makeReadyFuture(std::optional<QString>());  // signed out or in anew meanwhile
        User& user = *user_;
        bool changed = tokens->refreshToken != user.refreshToken;
        user.refreshToken = tokens->refreshToken;
        user.idToken = tokens->idToken;
        user.idTokenExpiry = clock_->now().addSecs(tokens->expiresInSeconds);
        // The token's own claims carry the account's latest details.
        if (const std::optional<IdTokenClaims> claims = readIdTokenClaims(tokens->idToken);
            claims && claims->uid == keyOf(user.session)) {
          if (claims->email && claims->email != user.session.email) {
            user.session.email = claims->email;
            changed = true;
          }
          if (claims->emailVerified != user.session.emailVerified) {
            user.session.emailVerified = claims->emailVerified;
            changed = true;
          }
        }
        if (changed) {
          (void)keep(user);  // a failed keep costs the next launch a sign-in, not this session
          tell();
        }
        return QtFuture::makeReadyFuture(std::optional<QString>(tokens->idToken));
      });
  // Finished at once when the anchor was already gone: nothing to share.
  if (!refreshed.isFinished()) refreshing_ = refreshed;
  return refreshed;
}

QFuture<bool> RestAuthService::restore() {
  const std::uint64_t generation = restoreGeneration_;
  const std::uint64_t session = sessionGeneration_;
  return thenOn(anchor_.get(), keychain_->read(QString::fromLatin1(kKeptSignInItem)),
                [this, generation, session](const std::optional<QString>& text) {
                  if (generation != restoreGeneration_ || session != sessionGeneration_ || !text) return false;
                  const std::optional<KeptSignIn> kept = readKeptSignIn(*text);
                  if (!kept) {
                    // Unreadable: it could never sign anybody in.
                    (void)inTurn([keychain = keychain_] {
                      return deleteSecureItemTreatingMissingAsDone(keychain, QString::fromLatin1(kKeptSignInItem));
                    });
                    return false;
                  }
                  User user;
                  user.session.uid = kept->uid;
                  user.session.email = kept->email;
                  user.session.emailVerified = kept->emailVerified;
                  user.session.providerIds = kept->providerIds;
                  user.refreshToken = kept->refreshToken;
                  begin(std::move(user));
                  return true;
                });
}

std::uint64_t RestAuthService::abandonRestore() { return restoreGeneration_++; }

QFuture<HttpResponse> RestAuthService::postJson(const QString& path, const nlohmann::json& body) {
  return post(endpoint(endpoints_.identityOrigin, path), QByteArrayLiteral("application/json"),
              QByteArray::fromStdString(dumpJson(body, -1, JsonBadUtf8::Replace)));
}

QFuture<QString> RestAuthService::userToken() {
  if (!user_) return QtFuture::makeExceptionalFuture<QString>(std::make_exception_ptr(AuthActionFailure::noUser()));
  return thenOn(anchor_.get(), token(false), [](const std::optional<QString>& token) {
    if (!token) throw AuthActionFailure::noUser();  // signed out meanwhile
    return *token;
  });
}

QFuture<IdentityTokens> RestAuthService::tokensFrom(
    const QFuture<HttpResponse>& answered, std::function<QFuture<void>(const QFuture<IdentityTokens>&)> apply) {
  const QPointer<QObject> anchor(anchor_.get());
  return thenOn(anchor_.get(), answered, [this, anchor, apply = std::move(apply)](const HttpResponse& response) {
    if (response.statusCode != kOk) throw identityErrorOf(response.statusCode, response.body);
    if (needsConfirmation(response.body)) {
      throw IdentityServiceError(QStringLiteral("account-exists-with-different-credential"), response.statusCode);
    }
    if (std::optional<PendingSecondFactor> pending = readPendingSecondFactor(response.body)) {
      const QString credential = pending->pendingCredential;
      throw SecondFactorRequired(
          std::move(pending->factors),
          [this, anchor, credential, apply](const QString& enrollmentId, const QString& code) -> QFuture<void> {
            if (anchor.isNull()) {
              return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noUser()));
            }
            nlohmann::json request = nlohmann::json::object();
            request["mfaPendingCredential"] = credential.toStdString();
            request["mfaEnrollmentId"] = enrollmentId.toStdString();
            request["totpVerificationInfo"] = {{"verificationCode", code.toStdString()}};
            return apply(secondFactorTokensFrom(postJson(QStringLiteral("/v2/accounts/mfaSignIn:finalize"), request)));
          });
    }
    std::optional<IdentityTokens> read = readSignInAnswer(response.body);
    if (!read) throw IdentityServiceError(QStringLiteral("unknown"), response.statusCode);
    return *read;
  });
}

QFuture<IdentityTokens> RestAuthService::secondFactorTokensFrom(const QFuture<HttpResponse>& answered) {
  return thenOn(anchor_.get(), answered, [this](const HttpResponse& response) {
    checkAnswered(response);
    std::optional<IdentityTokens> read = readSecondFactorTokens(response.body, clock_->now().toSecsSinceEpoch());
    if (!read) throw IdentityServiceError(QStringLiteral("unknown"), response.statusCode);
    return *read;
  });
}

QFuture<void> RestAuthService::sessionFrom(const QFuture<HttpResponse>& answered) {
  return sessionWith(tokensFrom(answered, [this](const QFuture<IdentityTokens>& tokens) { return sessionWith(tokens); }));
}

QFuture<void> RestAuthService::sessionWith(const QFuture<IdentityTokens>& given) {
  auto tokens = std::make_shared<IdentityTokens>();
  const QFuture<HttpResponse> looked = thenOn(anchor_.get(), given, [this, tokens](const IdentityTokens& read) {
    *tokens = read;
    nlohmann::json lookup = nlohmann::json::object();
    lookup["idToken"] = tokens->idToken.toStdString();
    return postJson(QStringLiteral("/v1/accounts:lookup"), lookup);
  });
  auto user = std::make_shared<User>();
  const QFuture<void> kept = thenOn(anchor_.get(), looked, [this, tokens, user](const HttpResponse& response) {
    if (response.statusCode != kOk) throw identityErrorOf(response.statusCode, response.body);
    const std::optional<IdentityUser> account = readLookupAnswer(response.body);
    if (!account || account->uid != tokens->uid) throw IdentityServiceError(QStringLiteral("unknown"), response.statusCode);
    user->session.uid = account->uid;
    user->session.email = account->email ? account->email : tokens->email;
    user->session.emailVerified = account->emailVerified;
    user->session.providerIds = account->providerIds;
    user->refreshToken = tokens->refreshToken;
    user->idToken = tokens->idToken;
    user->idTokenExpiry = clock_->now().addSecs(tokens->expiresInSeconds);
    return keep(*user);
  });
  return thenOn(anchor_.get(), kept, [this, user] { begin(std::move(*user)); });
}

QFuture<void> RestAuthService::renewFrom(const QFuture<HttpResponse>& answered) {
  const std::uint64_t session = sessionGeneration_;
  const QString uid = user_ ? keyOf(user_->session) : QString();
  return renewWith(tokensFrom(answered,
                              [this, session, uid](const QFuture<IdentityTokens>& tokens) {
                                return renewWith(tokens, session, uid);
                              }),
                   session, uid);
}

QFuture<void> RestAuthService::renewWith(const QFuture<IdentityTokens>& given, std::uint64_t session, const QString& uid) {
  return thenOn(anchor_.get(), given, [this, session, uid](const IdentityTokens& tokens) {
    if (tokens.uid != uid) throw IdentityServiceError(QStringLiteral("user-mismatch"), kOk);
    if (session != sessionGeneration_ || !user_) throw AuthActionFailure::noUser();
    User& user = *user_;
    user.refreshToken = tokens.refreshToken;
    user.idToken = tokens.idToken;
    user.idTokenExpiry = clock_->now().addSecs(tokens.expiresInSeconds);
    ++tokenGeneration_;
    refreshing_.reset();
    return keep(user);
  });
}

namespace {

nlohmann::json passwordRequest(const QString& email, const QString& password) {
  nlohmann::json request = nlohmann::json::object();
  request["email"] = email.toStdString();
  request["password"] = password.toStdString();
  request["returnSecureToken"] = true;
  return request;
}

// The service's form of a provider credential.
nlohmann::json idpRequest(const AuthCredential& credential) {
  QByteArray post = "providerId=" + QUrl::toPercentEncoding(credential.providerId) +
                    "&id_token=" + QUrl::toPercentEncoding(credential.idToken);
  if (credential.accessToken) post += "&access_token=" + QUrl::toPercentEncoding(*credential.accessToken);
  nlohmann::json request = nlohmann::json::object();
  request["postBody"] = post.toStdString();
  request["requestUri"] = "http://localhost";
  request["returnSecureToken"] = true;
  request["returnIdpCredential"] = true;
  return request;
}

}  // namespace

QFuture<void> RestAuthService::signInWithPassword(const QString& email, const QString& password) {
  return sessionFrom(postJson(QStringLiteral("/v1/accounts:signInWithPassword"), passwordRequest(email, password)));
}

QFuture<void> RestAuthService::signUpWithPassword(const QString& email, const QString& password) {
  return sessionFrom(postJson(QStringLiteral("/v1/accounts:signUp"), passwordRequest(email, password)));
}

QFuture<void> RestAuthService::linkPassword(const QString& email, const QString& password) {
  return sessionFrom(thenOn(anchor_.get(), userToken(), [this, email, password](const QString& idToken) {
    nlohmann::json request = passwordRequest(email, password);
    request["idToken"] = idToken.toStdString();
    return postJson(QStringLiteral("/v1/accounts:update"), request);
  }));
}

QFuture<void> RestAuthService::signInWithCredential(const AuthCredential& credential, bool link) {
  nlohmann::json request = idpRequest(credential);
  if (!link) return sessionFrom(postJson(QStringLiteral("/v1/accounts:signInWithIdp"), request));
  return sessionFrom(thenOn(anchor_.get(), userToken(), [this, request](const QString& idToken) mutable {
    request["idToken"] = idToken.toStdString();
    return postJson(QStringLiteral("/v1/accounts:signInWithIdp"), request);
  }));
}

QFuture<void> RestAuthService::reauthenticateWithPassword(const QString& password) {
  if (!user_) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noUser()));
  if (!user_->session.email) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noEmail()));
  return renewFrom(postJson(QStringLiteral("/v1/accounts:signInWithPassword"),
                            passwordRequest(*user_->session.email, password)));
}

QFuture<void> RestAuthService::reauthenticateWithCredential(const AuthCredential& credential) {
  if (!user_) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noUser()));
  return renewFrom(postJson(QStringLiteral("/v1/accounts:signInWithIdp"), idpRequest(credential)));
}

QFuture<void> RestAuthService::updatePassword(const QString& password) {
  // The change revokes the older tokens: the answer's take their place.
  return renewFrom(thenOn(anchor_.get(), userToken(), [this, password](const QString& idToken) {
    nlohmann::json request = nlohmann::json::object();
    request["idToken"] = idToken.toStdString();
    request["password"] = password.toStdString();
    request["returnSecureToken"] = true;
    return postJson(QStringLiteral("/v1/accounts:update"), request);
  }));
}

QFuture<void> RestAuthService::sendPasswordResetMail(const QString& email) {
  nlohmann::json request = nlohmann::json::object();
  request["requestType"] = "PASSWORD_RESET";
  request["email"] = email.toStdString();
  return thenOn(anchor_.get(), postJson(QStringLiteral("/v1/accounts:sendOobCode"), request), checkAnswered);
}

QFuture<void> RestAuthService::sendVerificationMail() {
  const QFuture<HttpResponse> sent = thenOn(anchor_.get(), userToken(), [this](const QString& idToken) {
    nlohmann::json request = nlohmann::json::object();
    request["requestType"] = "VERIFY_EMAIL";
    request["idToken"] = idToken.toStdString();
    return postJson(QStringLiteral("/v1/accounts:sendOobCode"), request);
  });
  return thenOn(anchor_.get(), sent, checkAnswered);
}

QFuture<AuthSession> RestAuthService::reload() {
  const std::uint64_t session = sessionGeneration_;
  const QFuture<HttpResponse> looked = thenOn(anchor_.get(), userToken(), [this](const QString& idToken) {
    nlohmann::json request = nlohmann::json::object();
    request["idToken"] = idToken.toStdString();
    return postJson(QStringLiteral("/v1/accounts:lookup"), request);
  });
  return thenOn(anchor_.get(), looked, [this, session](const HttpResponse& response) {
    checkAnswered(response);
    const std::optional<IdentityUser> account = readLookupAnswer(response.body);
    if (!account) throw IdentityServiceError(QStringLiteral("unknown"), response.statusCode);
    if (session != sessionGeneration_ || !user_ || account->uid != keyOf(user_->session)) {
      throw AuthActionFailure::noUser();
    }
    User& user = *user_;
    AuthSession reloaded = user.session;
    reloaded.email = account->email;
    reloaded.emailVerified = account->emailVerified;
    reloaded.providerIds = account->providerIds;
    if (!(reloaded == user.session) || reloaded.providerIds != user.session.providerIds) {
      user.session = reloaded;
      (void)keep(user);  // a failed keep costs the next launch a sign-in, not this session
      tell();
    }
    return user.session;
  });
}

QFuture<void> RestAuthService::deleteAccount() {
  const std::uint64_t session = sessionGeneration_;
  const QFuture<HttpResponse> deleted = thenOn(anchor_.get(), userToken(), [this](const QString& idToken) {
    nlohmann::json request = nlohmann::json::object();
    request["idToken"] = idToken.toStdString();
    return postJson(QStringLiteral("/v1/accounts:delete"), request);
  });
  return thenOn(anchor_.get(), deleted, [this, session](const HttpResponse& response) {
    checkAnswered(response);
    if (session != sessionGeneration_ || !user_) return keychainTurn_;
    end();
    return keychainTurn_;
  });
}

QFuture<std::optional<QString>> RestAuthService::signInProvider() {
  return thenOn(anchor_.get(), token(false), [](const std::optional<QString>& token) -> std::optional<QString> {
    if (!token) return std::nullopt;
    const std::optional<IdTokenClaims> claims = readIdTokenClaims(*token);
    return claims ? claims->signInProvider : std::nullopt;
  });
}

QFuture<HttpResponse> RestAuthService::withUserToken(const QString& path, nlohmann::json body) {
  return thenOn(anchor_.get(), userToken(), [this, path, body = std::move(body)](const QString& idToken) mutable {
    body["idToken"] = idToken.toStdString();
    return postJson(path, body);
  });
}

QFuture<TotpSecret> RestAuthService::startTotpEnrollment() {
  nlohmann::json request = nlohmann::json::object();
  request["totpEnrollmentInfo"] = nlohmann::json::object();
  return thenOn(anchor_.get(), withUserToken(QStringLiteral("/v2/accounts/mfaEnrollment:start"), std::move(request)),
                [](const HttpResponse& response) {
                  checkAnswered(response);
                  std::optional<TotpSecret> secret = readTotpSecret(response.body);
                  if (!secret) throw IdentityServiceError(QStringLiteral("unknown"), response.statusCode);
                  return *secret;
                });
}

QFuture<void> RestAuthService::finishTotpEnrollment(const std::shared_ptr<const SecretBytes>& session,
                                                    const QString& code, const QString& displayName) {
  if (!user_ || !session) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noUser()));
  const QByteArrayView sessionInfo = session->view();
  nlohmann::json request = nlohmann::json::object();
  request["displayName"] = displayName.toStdString();
  request["totpVerificationInfo"] = {{"sessionInfo", std::string(sessionInfo.data(), static_cast<std::size_t>(sessionInfo.size()))},
                                     {"verificationCode", code.toStdString()}};
  const QFuture<HttpResponse> answered =
      withUserToken(QStringLiteral("/v2/accounts/mfaEnrollment:finalize"), std::move(request));
  return renewWith(secondFactorTokensFrom(answered), sessionGeneration_, keyOf(user_->session));
}

QFuture<void> RestAuthService::withdrawFactor(const QString& enrollmentId) {
  if (!user_) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AuthActionFailure::noUser()));
  nlohmann::json request = nlohmann::json::object();
  request["mfaEnrollmentId"] = enrollmentId.toStdString();
  const QFuture<HttpResponse> answered =
      withUserToken(QStringLiteral("/v2/accounts/mfaEnrollment:withdraw"), std::move(request));
  return renewWith(secondFactorTokensFrom(answered), sessionGeneration_, keyOf(user_->session));
}

QFuture<QList<IdentityFactor>> RestAuthService::enrolledFactors() {
  return thenOn(anchor_.get(), withUserToken(QStringLiteral("/v1/accounts:lookup"), nlohmann::json::object()),
                [](const HttpResponse& response) {
                  checkAnswered(response);
                  const std::optional<IdentityUser> account = readLookupAnswer(response.body);
                  if (!account) throw IdentityServiceError(QStringLiteral("unknown"), response.statusCode);
                  return account->factors;
                });
}

bool RestAuthService::anonymous() const {
  return user_ && !user_->session.email.has_value() && user_->session.providerIds.isEmpty();
}

QFuture<void> RestAuthService::signOut() {
  if (!user_) return QtFuture::makeReadyFuture();
  end();
  return keychainTurn_;
}

void RestAuthService::begin(User user) {
  user_ = std::make_unique<User>(std::move(user));
  ++sessionGeneration_;
  refreshing_.reset();
  tell();
}

// The watchers tell a forced end by the unmarked flag.
void RestAuthService::end() {
  user_.reset();
  ++sessionGeneration_;
  refreshing_.reset();
  tell();
  (void)inTurn([keychain = keychain_] {
    return deleteSecureItemTreatingMissingAsDone(keychain, QString::fromLatin1(kKeptSignInItem));
  });
}

QFuture<void> RestAuthService::inTurn(std::function<QFuture<void>()> change) {
  keychainTurn_ = continueOn(anchor_.get(), keychainTurn_,
                             [change = std::move(change)](const QFuture<void>&) { return change(); });
  return keychainTurn_;
}

QFuture<void> RestAuthService::keep(const User& user) {
  KeptSignIn kept;
  kept.uid = keyOf(user.session);
  kept.email = user.session.email;
  kept.emailVerified = user.session.emailVerified;
  kept.providerIds = user.session.providerIds;
  kept.refreshToken = user.refreshToken;
  const QString text = keptSignInText(kept);
  return inTurn([keychain = keychain_, text] { return keychain->write(QString::fromLatin1(kKeptSignInItem), text); });
}

}  // namespace pv
