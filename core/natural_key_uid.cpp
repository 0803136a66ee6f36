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
#include <string_view>

#include <QVarLengthArray>

#include "core/decimal.h"
#include "core/internal/lower_hex.h"
#include "core/uid.h"

namespace pv {
namespace {

constexpr std::string_view kContextLabel = "pennyvane/natural-key-uid/v1";

// The message, written straight into one buffer: ASCII fields (uids, codes,
// days) as they stand, other text through UTF-8.
class Message {
 public:
  Message() { field(kContextLabel); }

  void field(std::string_view utf8) {
    if (utf8.size() > std::size_t{std::numeric_limits<quint32>::max()}) {
      throw ArgumentError("fields", "must be shorter than 4 GiB in UTF-8");
    }
    lengthPrefix(static_cast<quint32>(utf8.size()));
    bytes_.append(utf8.data(), static_cast<qsizetype>(utf8.size()));
  }

  void field(const QString& text) {
    const qsizetype size = text.size();
    const ushort* units = text.utf16();
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i) ascii = units[i] < 0x80;
    if (!ascii) {
      const QByteArray utf8 = text.toUtf8();
      field(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
      return;
    }
    if (size > qsizetype{std::numeric_limits<quint32>::max()}) {
      throw ArgumentError("fields", "must be shorter than 4 GiB in UTF-8");
    }
    lengthPrefix(static_cast<quint32>(size));
    const qsizetype at = bytes_.size();
    bytes_.resize(at + size);
    for (qsizetype i = 0; i < size; ++i) bytes_[at + i] = static_cast<char>(units[i]);
  }

  // "2024-03-07" or, with `withDay` false, "2024-03", as naturalKeyDay and
  // naturalKeyMonth write them.
  void dateField(QDate date, bool withDay) {
    const int year = date.year();
    if (year < 0 || year > 9999) {
      field(withDay ? naturalKeyDay(date) : naturalKeyMonth(date));
      return;
    }
    std::array<char, 10> text{};
    digits(text.data(), year, 4);
    text[4] = '-';
    digits(text.data() + 5, date.month(), 2);
    std::size_t length = 7;
    if (withDay) {
      text[7] = '-';
      digits(text.data() + 8, date.day(), 2);
      length = 10;
    }
    field(std::string_view(text.data(), length));
  }

  [[nodiscard]] const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.constData()); }
  [[nodiscard]] qsizetype size() const { return bytes_.size(); }

 private:
  void lengthPrefix(quint32 length) {
    const char prefix[4] = {static_cast<char>((length >> 24) & 0xff), static_cast<char>((length >> 16) & 0xff),
                            static_cast<char>((length >> 8) & 0xff), static_cast<char>(length & 0xff)};
    bytes_.append(prefix, 4);
  }

  static void digits(char* out, int value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  }

  QVarLengthArray<char, 256> bytes_;
};

void requireValid(QDate date, const char* field) {
  if (!date.isValid()) throw ArgumentError(field, "must be a valid date");
}

void requireKey(const QByteArray& uidKey) {
  static_assert(crypto_auth_hmacsha512_KEYBYTES == kDocumentUidKeyBytes);
  if (uidKey.size() != kDocumentUidKeyBytes) {
    throw ArgumentValueError("uidKey", "must be 32 bytes", std::to_string(uidKey.size()));
  }
}

// The first 16 bytes of HMAC-SHA-512 of the message, as 32 hex digits.
QString uidOf(const Message& message, const QByteArray& uidKey) {
  std::array<unsigned char, crypto_auth_hmacsha512_BYTES> mac{};
  crypto_auth_hmacsha512(mac.data(), message.data(), static_cast<unsigned long long>(message.size()),
                         reinterpret_cast<const unsigned char*>(uidKey.constData()));
  return internal::lowerHex(std::span(mac).first(16));
}

}  // namespace

QByteArray buildNaturalKeyUidMessage(const QString& kind, const QStringList& fields) {
  Message message;
  message.field(kind);
  for (const QString& field : fields) message.field(field);
  return QByteArray(reinterpret_cast<const char*>(message.data()), message.size());
}

QString naturalKeyUid(const QStringList& fields, const QString& kind, const QByteArray& uidKey) {
  requireKey(uidKey);
  Message message;
  message.field(kind);
  for (const QString& field : fields) message.field(field);
  return uidOf(message, uidKey);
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
  requireValid(day, "day");
  requireKey(uidKey);
  Message message;
  message.field(std::string_view("price"));
  message.field(investmentUid);
  message.dateField(day, true);
  return uidOf(message, uidKey);
}

QString rateUid(const QByteArray& uidKey, QDate day, const QString& fromCurrencyCode,
                const QString& toCurrencyCode) {
  requireValid(day, "day");
  requireKey(uidKey);
  Message message;
  message.field(std::string_view("rate"));
  message.field(fromCurrencyCode);
  message.field(toCurrencyCode);
  message.dateField(day, true);
  return uidOf(message, uidKey);
}

QString reconciliationUid(const QByteArray& uidKey, const QString& accountUid, QDate day,
                          const Decimal& endingBalance) {
  requireValid(day, "day");
  requireKey(uidKey);
  Message message;
  message.field(std::string_view("reconciliation"));
  message.field(accountUid);
  message.dateField(day, true);
  message.field(endingBalance.toString());
  return uidOf(message, uidKey);
}

QString budgetMonthUid(const QByteArray& uidKey, const QString& categoryUid, QDate month) {
  requireValid(month, "month");
  requireKey(uidKey);
  Message message;
  message.field(std::string_view("budget"));
  message.field(categoryUid);
  message.dateField(month, false);
  return uidOf(message, uidKey);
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
