// The tolerant reading rules of the legacy record readers: each takes the
// value found under a key (null when the key is absent) and gives the field,
// with a fallback for every absent, null or unusable value. Only a number
// with no 64-bit whole part, read as a whole number, throws
// LegacyFormatError. Pure functions; safe on any thread.
#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>
#include <optional>
#include <string_view>
#include <vector>

#include "core/decimal.h"
#include "core/json_text.h"

namespace pv::legacy {

// The value under `key` of an object, or null (also for a value that is no
// object).
[[nodiscard]] const OrderedJson& field(const OrderedJson& object, std::string_view key);

// Text form: null gives ""; a text itself; a number its shortest decimal
// text ("2.0" for a whole double); a boolean true or false; a list or map
// its compact JSON text.
[[nodiscard]] QString str(const OrderedJson& value);
// A whole number unchanged, another number cut toward zero, a text holding
// an optionally signed decimal whole number; none otherwise.
[[nodiscard]] std::optional<qint64> intN(const OrderedJson& value);
[[nodiscard]] qint64 intOr(const OrderedJson& value, qint64 fallback);
// intN, with 0 also none.
[[nodiscard]] std::optional<qint64> refId(const OrderedJson& value);
// The trimmed text form read exactly in plain or exponent notation; 0 for
// null, an empty text or any other text.
[[nodiscard]] Decimal money(const OrderedJson& value);
[[nodiscard]] std::optional<Decimal> moneyN(const OrderedJson& value);
// True for true, the number 1 and the texts "true" and "1" (trimmed, any case).
[[nodiscard]] bool flag(const OrderedJson& value);
// year-month-day from the first ten characters, out-of-range months and
// days rolling over; 1 January 1970 for anything else.
[[nodiscard]] QDate date(const OrderedJson& value);
// None for null or an empty text form, else date().
[[nodiscard]] std::optional<QDate> dateN(const OrderedJson& value);
// Absent or null gives none, anything else its text form.
[[nodiscard]] std::optional<QString> uid(const OrderedJson& value);
// The elements that are objects, in order; none for a value that is no list.
[[nodiscard]] std::vector<const OrderedJson*> objList(const OrderedJson& value);
// The "TagID" of each object of the list, in order, skipping objects without
// a readable one.
[[nodiscard]] std::vector<qint64> tagIds(const OrderedJson& value);

// Record::fromJson of each object of the list, in order.
template <class Record>
[[nodiscard]] std::vector<Record> recordsOf(const OrderedJson& list) {
  std::vector<Record> records;
  for (const OrderedJson* object : objList(list)) records.push_back(Record::fromJson(*object));
  return records;
}

}  // namespace pv::legacy
