// The values the system keeps in cloud store documents and their typed JSON
// form on the store's REST wire: {"integerValue": "12"}, {"bytesValue": ...}
// and so on. Integers stay exact 64-bit integers (decimal text on the wire),
// byte strings stay bytes, timestamps keep microseconds. Pure conversion;
// the wire objects keep their members in the order given.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <compare>
#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/json_text.h"

namespace pv {

// An instant to the microsecond, counted from the Unix epoch (UTC).
struct FirestoreTimestamp {
  qint64 micros = 0;

  [[nodiscard]] static constexpr FirestoreTimestamp fromMillis(qint64 millis) noexcept { return {millis * 1000}; }
  // Rounded toward the past.
  [[nodiscard]] constexpr qint64 millis() const noexcept {
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  }
  friend constexpr auto operator<=>(FirestoreTimestamp, FirestoreTimestamp) noexcept = default;
};

class FirestoreValue;
struct FirestoreField;
using FirestoreList = std::vector<FirestoreValue>;

// The fields of a document or of a nested map: names to values, kept in the
// order they were first set (the order they travel in).
class FirestoreFields {
 public:
  using const_iterator = std::vector<FirestoreField>::const_iterator;

  FirestoreFields();
  // A repeated name keeps its first place and takes the last value.
  FirestoreFields(std::initializer_list<FirestoreField> fields);
  FirestoreFields(const FirestoreFields&);
  FirestoreFields(FirestoreFields&&) noexcept;
  FirestoreFields& operator=(const FirestoreFields&);
  FirestoreFields& operator=(FirestoreFields&&) noexcept;
  ~FirestoreFields();

  // Replaces the value in its place, or appends the field.
  void set(const QString& name, FirestoreValue value);
  // None when there is no such field.
  [[nodiscard]] const FirestoreValue* find(const QString& name) const;
  [[nodiscard]] bool contains(const QString& name) const { return find(name) != nullptr; }
  [[nodiscard]] QStringList names() const;

  [[nodiscard]] const_iterator begin() const;
  [[nodiscard]] const_iterator end() const;
  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool empty() const noexcept;

  // Equal with the same fields in the same order.
  friend bool operator==(const FirestoreFields& a, const FirestoreFields& b);
  // Appends without looking for the name: JSON object members are unique.
  friend FirestoreFields decodeFields(const OrderedJson& json);

 private:
  std::vector<FirestoreField> fields_;
};

// One value of a document: absent, integer, real, boolean, text, byte
// string, timestamp, list of values or map.
class FirestoreValue {
 public:
  using Kind = std::variant<std::monostate, qint64, double, bool, QString, QByteArray, FirestoreTimestamp,
                            FirestoreList, FirestoreFields>;

  FirestoreValue() = default;  // absent
  FirestoreValue(bool value) : kind_(value) {}  // NOLINT(google-explicit-constructor)
  // Any integer that fits 64 signed bits.
  template <class I>
    requires(std::integral<I> && !std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(qint64)))
  FirestoreValue(I value) : kind_(static_cast<qint64>(value)) {}  // NOLINT(google-explicit-constructor)
  FirestoreValue(double value) : kind_(value) {}                 // NOLINT(google-explicit-constructor)
  FirestoreValue(QString value) : kind_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  FirestoreValue(const char* text) : kind_(QString::fromUtf8(text)) {}  // NOLINT(google-explicit-constructor)
  FirestoreValue(QByteArray value) : kind_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  FirestoreValue(FirestoreTimestamp value) : kind_(value) {}     // NOLINT(google-explicit-constructor)
  FirestoreValue(FirestoreList value) : kind_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  FirestoreValue(FirestoreFields value) : kind_(std::move(value)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool isAbsent() const noexcept { return std::holds_alternative<std::monostate>(kind_); }
  // The value when it is of kind T, else none.
  template <class T>
  [[nodiscard]] const T* as() const noexcept {
    return std::get_if<T>(&kind_);
  }
  [[nodiscard]] const Kind& kind() const noexcept { return kind_; }

  friend bool operator==(const FirestoreValue& a, const FirestoreValue& b) { return a.kind_ == b.kind_; }

 private:
  Kind kind_;
};

struct FirestoreField {
  QString name;
  FirestoreValue value;

  friend bool operator==(const FirestoreField&, const FirestoreField&) = default;
};

// The typed JSON value. Throws ArgumentError ("value") for a value that has
// no wire form: a real that is not finite, a timestamp outside the years 1
// to 9999.
[[nodiscard]] OrderedJson encodeValue(const FirestoreValue& value);
// Absent for anything that is not a typed value the system reads (also a
// malformed integer, timestamp or base64 text). Never throws.
[[nodiscard]] FirestoreValue decodeValue(const OrderedJson& json);
// A JSON object of the encoded fields, in their order.
[[nodiscard]] OrderedJson encodeFields(const FirestoreFields& fields);
// The members of a JSON object decoded; an empty map for anything else.
[[nodiscard]] FirestoreFields decodeFields(const OrderedJson& json);

// The leaf field paths of the fields, depth first in their order: a
// non-empty map is walked into, everything else (an empty map too) is a leaf.
[[nodiscard]] QStringList updateMaskPaths(const FirestoreFields& fields);
// One field name as a field path segment: a plain identifier as it is,
// anything else in backquotes with backslashes and backquotes escaped.
[[nodiscard]] QString fieldPathSegment(const QString& name);

// The wire texts of timestamps: UTC, "T", three fractional digits (six when
// there are microseconds), "Z". The reader takes RFC 3339 text with any
// number of fractional digits (past the sixth dropped) and a "Z" or a
// numeric offset. Exposed for the readers of timestamp fields.
[[nodiscard]] QString timestampText(FirestoreTimestamp timestamp);
[[nodiscard]] std::optional<FirestoreTimestamp> readTimestampText(std::string_view text);

}  // namespace pv
