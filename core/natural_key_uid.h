// Natural-key uids: rows unique by a natural key (a price per investment and
// day, a rate per currency pair and day, a reconciliation, a budget amount per
// category and month) get a uid keyed by the document uid key, so devices that
// hold the same key agree on it. Also makes and orders document uid keys.
// Stateless; safe on any thread.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include "core/error.h"

namespace pv {

class Decimal;
class SecureRandom;

// The length of a document uid key, in bytes.
inline constexpr qsizetype kDocumentUidKeyBytes = 32;

// The message a natural-key uid authenticates: the context label, the kind
// and each field, every one as a 4-byte big-endian UTF-8 length and the UTF-8.
[[nodiscard]] QByteArray buildNaturalKeyUidMessage(const QString& kind, const QStringList& fields);

// The first 16 bytes of HMAC-SHA-512 of the message under `uidKey`, as 32 hex
// digits. Throws ArgumentValueError ("uidKey", "must be 32 bytes", the actual
// length) for a key of any other length.
[[nodiscard]] QString naturalKeyUid(const QStringList& fields, const QString& kind,
                                    const QByteArray& uidKey);

// "2024-03-07" and "2024-03" from the date's own fields (no zone conversion).
// Throw ArgumentError for an invalid date.
[[nodiscard]] QString naturalKeyDay(QDate day);
[[nodiscard]] QString naturalKeyMonth(QDate month);

[[nodiscard]] QString priceUid(const QByteArray& uidKey, QDate day, const QString& investmentUid);
[[nodiscard]] QString rateUid(const QByteArray& uidKey, QDate day, const QString& fromCurrencyCode,
                              const QString& toCurrencyCode);
// The ending balance enters as its plain decimal text (1250.5, -3, 0.05).
[[nodiscard]] QString reconciliationUid(const QByteArray& uidKey, const QString& accountUid,
                                        QDate day, const Decimal& endingBalance);
// Only the year and month of `month` count.
[[nodiscard]] QString budgetMonthUid(const QByteArray& uidKey, const QString& categoryUid,
                                     QDate month);

// 32 new secure random bytes. The caller owns the secret and wipes it.
[[nodiscard]] QByteArray mintDocumentUidKey();
[[nodiscard]] QByteArray mintDocumentUidKey(const SecureRandom& random);

// Negative, zero or positive as `a` sorts before, with or after `b`: bytes
// compare unsigned, the first difference decides, then the shorter sorts
// first. Of two different keys, devices keep the smaller.
[[nodiscard]] int compareDocumentUidKeys(const QByteArray& a, const QByteArray& b);

}  // namespace pv
