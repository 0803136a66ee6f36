#include "cloud/auth/desktop/google_code_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPromise>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <functional>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/json_text.h"
#include "core/outside_errors.h"
#include "network/http_exchange.h"

namespace pv {
namespace {

std::optional<QString> nonEmptyText(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return QString::fromStdString(found->get<std::string>());
}

nlohmann::json objectOf(const QByteArray& body) {
  nlohmann::json parsed = parseJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  return parsed.is_object() ? parsed : nlohmann::json();
}

bool isTransportFailure(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const TimeoutException&) {
    return true;
  } catch (const SocketException&) {
    return true;
  } catch (const ConnectionException&) {
    return true;
  } catch (const ClientException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

QString exchangeErrorOf(const QByteArray& body) {
  static const QRegularExpression wellFormed(QStringLiteral("^[a-z0-9_]{1,64}$"));
  const nlohmann::json object = objectOf(body);
  if (!object.is_object()) return QStringLiteral("unknown");
  const auto error = object.find("error");
  if (error == object.end() || !error->is_string()) return QStringLiteral("unknown");
  const QString code = QString::fromStdString(error->get<std::string>());
  // Anchored on the whole text: "$" would also pass a last line end.
  const QRegularExpressionMatch match = wellFormed.match(code);
  return match.hasMatch() && match.capturedLength() == code.size() ? code : QStringLiteral("unknown");
}

DesktopGoogleTokens readExchangeAnswer(int status, const QByteArray& body) {
  if (status == 200) {
    const nlohmann::json object = objectOf(body);
    if (object.is_object()) {
      if (std::optional<QString> idToken = nonEmptyText(object, "idToken")) {
        return {std::move(*idToken), nonEmptyText(object, "accessToken")};
      }
    }
  }
  throw GoogleSignInException(GoogleSignInFailure::exchange, exchangeErrorOf(body));
}

QFuture<DesktopGoogleTokens> exchangeGoogleCode(QNetworkAccessManager& network, std::shared_ptr<Clock> clock,
                                                const QString& code, const QString& verifier,
                                                const QString& redirectUri, const QUrl& endpoint) {
  nlohmann::ordered_json body;
  body["code"] = code.toStdString();
  body["codeVerifier"] = verifier.toStdString();
  body["redirectUri"] = redirectUri.toStdString();
  QNetworkRequest request(endpoint);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The clock decides; this only frees a reply that never ends.
  request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kExchangeTimeout).count()) + 1000);

  auto promise = std::make_shared<QPromise<DesktopGoogleTokens>>();
  promise->start();
  QFuture<DesktopGoogleTokens> result = promise->future();
  // The first of the answer and the time limit counts.
  const auto settle = [promise](const std::function<DesktopGoogleTokens()>& outcome) {
    if (promise->future().isFinished()) return;
    try {
      promise->addResult(outcome());
    } catch (...) {
      promise->setException(std::current_exception());
    }
    promise->finish();
  };
  std::shared_ptr<Timer> limit = clock->startTimer(kExchangeTimeout, [settle] {
    settle([]() -> DesktopGoogleTokens { throw GoogleSignInException(GoogleSignInFailure::network); });
  });
  const QByteArray text = QByteArray::fromStdString(dumpJson(body));
  whenFinished(sendHttp(network, request, QByteArrayLiteral("POST"), text, kMaxExchangeAnswerBytes),
               [settle, limit](const QFuture<HttpResponse>& answered) {
                 limit->cancel();
                 settle([&answered] {
                   if (const std::exception_ptr failure = failureOf(answered)) {
                     if (isTransportFailure(failure)) throw GoogleSignInException(GoogleSignInFailure::network);
                     std::rethrow_exception(failure);
                   }
                   const HttpResponse response = answered.result();
                   return readExchangeAnswer(response.statusCode, response.body);
                 });
               });
  return result;
}

}  // namespace pv
