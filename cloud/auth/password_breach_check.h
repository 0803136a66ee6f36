// Whether a password is known from data breaches, asked of a breach range
// service by k-anonymity: only the first five hexadecimal digits of the
// password's SHA-1 leave the machine, and the answer's lines are compared
// with the other 35 here. Every problem (no answer within the time limit,
// a refusal, a body that does not read) answers "not breached", so that an
// unreachable service never blocks a password. UI thread only; the futures
// finish there.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringView>

#include <chrono>
#include <memory>

#include "app/state/state_fwd.h"

class QNetworkAccessManager;

namespace pv {

class Clock;

// The service's range address; the prefix is appended to it.
inline constexpr const char* kBreachRangeEndpoint = "https://api.pwnedpasswords.com/range/";
inline constexpr std::chrono::seconds kBreachCheckTimeout{5};
// A padded answer is some tens of kilobytes; one past this is no answer.
inline constexpr qint64 kMaxBreachAnswerBytes = 1024 * 1024;

class PasswordBreachCheck {
 public:
  virtual ~PasswordBreachCheck();
  // True when the password was found in breaches; false when it was not or
  // nothing usable answered. Never fails.
  [[nodiscard]] virtual QFuture<bool> isBreached(const QString& password) = 0;
};

// Whether a range answer lists `suffix` (35 upper-case hexadecimal digits)
// with a count above 0: each line, trimmed, is "SUFFIX:COUNT"; the line's
// suffix is compared upper-cased, a count that is not a whole number skips
// the line, and padding lines carry 0.
[[nodiscard]] bool rangeAnswerListsSuffix(const QByteArray& body, QStringView suffix);

class HibpPasswordBreachCheck final : public PasswordBreachCheck {
 public:
  // Without `network` the check makes its own at its first request.
  HibpPasswordBreachCheck(QString rangeEndpoint, std::shared_ptr<Clock> clock,
                          std::shared_ptr<QNetworkAccessManager> network = nullptr);
  ~HibpPasswordBreachCheck() override;

  // GETs the endpoint followed by the prefix, asking for padding.
  [[nodiscard]] QFuture<bool> isBreached(const QString& password) override;

 private:
  QString rangeEndpoint_;
  std::shared_ptr<Clock> clock_;
  std::shared_ptr<QNetworkAccessManager> network_;
};

// The HTTP client of the breach check; none unless a caller puts one in.
extern const ComputedProvider<std::shared_ptr<QNetworkAccessManager>> passwordBreachHttpClientProvider;
// One HibpPasswordBreachCheck at kBreachRangeEndpoint with that client, on
// signInClockProvider's clock.
extern const ComputedProvider<std::shared_ptr<PasswordBreachCheck>> passwordBreachCheckProvider;

}  // namespace pv
