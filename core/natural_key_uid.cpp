// The natural-key message, a concatenation of length-prefixed fields:
//
//   message := field("pennyvane/natural-key-uid/v1") field(kind) field(key)*
//   field(t) := u32be(byte length of utf8(t)) utf8(t)
//
// Nothing precedes the first field or follows the last; an empty text is four
// zero bytes.
#include "core/natural_key_uid.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

#include "core/decimal.h"
#include "core/internal/lower_hex.h"
#include "core/uid.h"

namespace pv {
namespace {

constexpr char kContextLabel[] = "pennyvane/natural-key-uid/v1";

void appendLengthPrefixed(QByteArray& message, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (utf8.size() > qsizetype{std::numeric_limits<quint32>::max()}) {
    throw ArgumentError("fields", "must be shorter than 4 GiB in UTF-8");
  }
  const auto length = static_cast<quint32>(utf8.size());
  message.append(static_cast<char>((length >> 24) & 0xff));
  message.append(static_cast<char>((length >> 16) & 0xff));
  message.append(static_cast<char>((length >> 8) & 0xff));
  message.append(static_cast<char>(length & 0xff));
  message.append(utf8);
}

void requireValid(QDate date, const char* field) {
  if (!date.isValid()) throw ArgumentError(field, "must be a valid date");
}

}  // namespace

QByteArray buildNaturalKeyUidMessage(const QString& kind, const QStringList& fields) {
  QByteArray message;
  appendLengthPrefixed(message, QString::fromLatin1(kContextLabel));
  appendLengthPrefixed(message, kind);
  for (const QString& field : fields) appendLengthPrefixed(message, field);
  return message;
}

QString naturalKeyUid(const QStringList& fields, const QString& kind, const QByteArray& uidKey) {
  static_assert(crypto_auth_hmacsha512_KEYBYTES == kDocumentUidKeyBytes);
  if (uidKey.size() != kDocumentUidKeyBytes) {
    throw ArgumentValueError("uidKey", "must be 32 bytes", std::to_string(uidKey.size()));
  }
  const QByteArray message = buildNaturalKeyUidMessage(kind, fields);
  std::array<unsigned char, crypto_auth_hmacsha512_BYTES> mac{};
  crypto_auth_hmacsha512(mac.data(), reinterpret_cast<const unsigned char*>(message.constData()),
                         static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(uidKey.constData()));
  return internal::lowerHex(std::span(mac).first(16));
}

QString naturalKeyDay(QDate day) {
  requireValid(day, "day");
  return QStringLiteral("%1-%2-%3")
      .arg(day.year(), 4, 10, QLatin1Char('0'))
      .arg(day.month(), 2, 10, QLatin1Char('0'))
      .arg(day.day(), 2, 10, QLatin1Char('0'));
}

QString naturalKeyMonth(QDate month) {
  requireValid(month, "month");
  return QStringLiteral("%1-%2")
      .arg(month.year(), 4, 10, QLatin1Char('0'))
      .arg(month.month(), 2, 10, QLatin1Char('0'));
}

QString priceUid(const QByteArray& uidKey, QDate day, const QString& investmentUid) {
  return naturalKeyUid({investmentUid, naturalKeyDay(day)}, QStringLiteral("price"), uidKey);
}

QString rateUid(const QByteArray& uidKey, QDate day, const QString& fromCurrencyCode,
                const QString& toCurrencyCode) {
  return naturalKeyUid({fromCurrencyCode, toCurrencyCode, naturalKeyDay(day)},
                       QStringLiteral("rate"), uidKey);
}

QString reconciliationUid(const QByteArray& uidKey, const QString& accountUid, QDate day,
                          const Decimal& endingBalance) {
  return naturalKeyUid({accountUid, naturalKeyDay(day), endingBalance.toString()},
                       QStringLiteral("reconciliation"), uidKey);
}

QString budgetMonthUid(const QByteArray& uidKey, const QString& categoryUid, QDate month) {
  return naturalKeyUid({categoryUid, naturalKeyMonth(month)}, QStringLiteral("budget"), uidKey);
}

QByteArray mintDocumentUidKey() { return mintDocumentUidKey(SodiumSecureRandom()); }

QByteArray mintDocumentUidKey(const SecureRandom& random) {
  QByteArray key(kDocumentUidKeyBytes, Qt::Uninitialized);
  random.fill(std::span(reinterpret_cast<unsigned char*>(key.data()),
                        static_cast<std::size_t>(key.size())));
  return key;
}

int compareDocumentUidKeys(const QByteArray& a, const QByteArray& b) {
  const qsizetype common = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace pv
