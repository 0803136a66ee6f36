// The browser sign-in's outside input: any bytes as the head of a request
// to the loopback listener, as the address it asked for, as the code
// exchange's answer and as an ID token (whole, and as its payload). A code
// passes only with the exact state and a non-empty code, and a refusal
// names one of the listed reasons; an answer gives tokens with a non-empty
// ID token or an exchange failure whose error is well formed; the e-mail
// claim is never empty. The whole input is the text; fuzz_support.h's
// header bytes are not used.
#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QUrl>
#include <cstdint>

#include "cloud/auth/desktop/browser_callback.h"
#include "cloud/auth/desktop/google_code_exchange.h"
#include "cloud/auth/desktop/google_email_claim.h"
#include "fuzz/fuzz_support.h"

namespace {

using pv::fuzz::check;

const QString kState = QStringLiteral("abcdefghijklmnopqrstuv");
constexpr int kPort = 49152;

void checkVerdict(const pv::CallbackResult& result, const QString& shown) {
  static const QSet<QString> reasons = {"not a GET",   "wrong host",     "wrong port", "wrong path",
                                        "missing state", "state mismatch", "missing code"};
  if (const auto* rejected = std::get_if<pv::CallbackRejected>(&result)) {
    check(reasons.contains(rejected->reason), "a refusal outside the list", shown);
  } else if (const auto* code = std::get_if<pv::CallbackCode>(&result)) {
    check(!code->code.isEmpty(), "an empty code", shown);
  }
}

void checkRequest(const QByteArray& bytes, const QString& shown) {
  const pv::CallbackResult verdict = pv::callbackOfRequest(bytes, kPort, kState);
  checkVerdict(verdict, shown);
  const std::optional<pv::RequestHead> head = pv::readRequestHead(bytes);
  check(head.has_value() || std::holds_alternative<pv::CallbackRejected>(verdict), "an unreadable head passed",
        shown);
  if (!head) return;
  check(!head->method.isEmpty() && !head->target.isEmpty(), "a head without a method or target", shown);
  check(bytes.size() <= pv::kMaxRequestHeadBytes, "a head past the cap was read", shown);
  if (!std::holds_alternative<pv::CallbackRejected>(verdict)) {
    check(head->method == "GET", "a method other than GET passed", shown);
    check(bytes.contains(kState.toLatin1()) || bytes.contains("%"), "a callback without the state passed", shown);
  }
}

void checkAnswer(int status, const QByteArray& bytes, const QString& shown) {
  static const QRegularExpression wellFormed(QStringLiteral("\\A[a-z0-9_]{1,64}\\z"));
  const QString error = pv::exchangeErrorOf(bytes);
  check(error == QStringLiteral("unknown") || wellFormed.match(error).hasMatch(), "an error outside the pattern",
        shown);
  try {
    const pv::DesktopGoogleTokens tokens = pv::readExchangeAnswer(status, bytes);
    check(status == 200, "tokens from a status other than 200", shown);
    check(!tokens.idToken.isEmpty(), "an empty ID token", shown);
    check(!tokens.accessToken || !tokens.accessToken->isEmpty(), "an empty access token", shown);
  } catch (const pv::GoogleSignInException& failure) {
    check(failure.failure() == pv::GoogleSignInFailure::exchange, "a refusal other than exchange", shown);
    check(failure.error() == error, "a refusal with another error", shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString shown = QString::fromLatin1(bytes.left(200).toHex());
  pv::fuzz::guarded([&] {
    checkRequest(bytes, shown);
    checkVerdict(pv::parseCallback(QUrl(QString::fromUtf8(bytes)), kPort, kState), shown);
    checkAnswer(200, bytes, shown);
    checkAnswer(400, bytes, shown);
    const QString payload =
        QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    for (const QString& token : {QString::fromUtf8(bytes), QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + payload +
                                                               QStringLiteral(".c2ln")}) {
      const std::optional<QString> email = pv::googleEmailClaimOf(token);
      check(!email || !email->isEmpty(), "an empty e-mail claim", shown);
    }
  });
  return 0;
}
