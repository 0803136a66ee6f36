// The behaviour every row record and companion shares, written once over the
// field types: reading a result row, the column map, the text form, equality
// and hash. The generated table sources instantiate these with their member
// lists; nothing else includes this header. The JSON form is in record_json_forms.h.
//
// Field types by column kind (std::optional<T> where the column is nullable):
// integer qint64, text QString, boolean bool, date-time StoredMoment, decimal
// Decimal, calendar day QDate, real double, blob QByteArray.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>

#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/compact_date.h"
#include "core/compact_text.h"
#include "core/decimal.h"
#include "core/narrow_code.h"
#include "core/optional_decimal.h"
#include "core/optional_id.h"
#include "core/stored_moment.h"
#include "database/engine/column.h"
#include "database/engine/copied_rows.h"
#include "database/engine/result_row.h"
#include "database/engine/sql_value.h"
#include "database/schema/converters.h"
#include "database/schema/integrity.h"
#include "database/schema/internal/field_forms.h"
#include "database/schema/value.h"

namespace pv::record_codec {

struct ReadContext {
  const TableSpec& spec;
  const ComputerClock& clock;
};

// `shown` is the stored value, named in the message.
[[noreturn]] void throwUnreadable(const ReadContext& context, const Column& column, const SqlValue& shown,
                                  const char* what);
[[noreturn]] void throwNull(const ReadContext& context, const Column& column);

inline std::size_t combineHash(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <class T>
struct FieldOps;

template <>
struct FieldOps<qint64> {
  static SqlValue toSql(qint64 v) { return v; }
  template <class Row>
  static qint64 read(const Row& row, int i, const Column& c, const ReadContext& context) {
    if (row.type(i) == SqlType::integer) return row.integer(i);
    if (row.type(i) == SqlType::real) {
      const double d = row.real(i);
      if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return static_cast<qint64>(d);
    }
    throwUnreadable(context, c, row.value(i), "is not an integer");
  }
  static void text(QString& out, qint64 v) { out += QString::number(v); }
  static bool equal(qint64 a, qint64 b) { return a == b; }
  static std::size_t hash(qint64 v) { return std::hash<qint64>{}(v); }
};

template <>
struct FieldOps<bool> {
  static SqlValue toSql(bool v) { return qint64{v ? 1 : 0}; }
  template <class Row>
  static bool read(const Row& row, int i, const Column& c, const ReadContext& context) {
    // 0 is false, any other number true.
    if (row.type(i) == SqlType::integer) return row.integer(i) != 0;
    if (row.type(i) == SqlType::real) return row.real(i) != 0.0;
    throwUnreadable(context, c, row.value(i), "is not a boolean");
  }
  static void text(QString& out, bool v) { out += v ? QStringLiteral("true") : QStringLiteral("false"); }
  static bool equal(bool a, bool b) { return a == b; }
  static std::size_t hash(bool v) { return v ? 1231 : 1237; }
};

template <>
struct FieldOps<double> {
  static SqlValue toSql(double v) { return v; }
  template <class Row>
  static double read(const Row& row, int i, const Column& c, const ReadContext& context) {
    if (row.type(i) == SqlType::real || row.type(i) == SqlType::integer) return row.real(i);
    throwUnreadable(context, c, row.value(i), "is not a number");
  }
  static void text(QString& out, double v) { out += realText(v); }
  static bool equal(double a, double b) { return a == b; }
  static std::size_t hash(double v) { return std::hash<double>{}(v); }
};

template <>
struct FieldOps<QString> {
  // A null QString binds as the empty text (Statement::bind).
  static SqlValue toSql(const QString& v) { return v; }
  template <class Row>
  static QString read(const Row& row, int i, const Column&, const ReadContext&) { return row.text(i); }
  static void text(QString& out, const QString& v) { out += v; }
  static bool equal(const QString& a, const QString& b) { return a == b; }
  static std::size_t hash(const QString& v) { return qHash(v); }
};

// A code of a narrow record: an integer column that holds a small number.
template <>
struct FieldOps<qint8> {
  static SqlValue toSql(qint8 v) { return qint64{v}; }
  template <class Row>
  static qint8 read(const Row& row, int i, const Column& c, const ReadContext& context) {
    return narrowCode(FieldOps<qint64>::read(row, i, c, context));
  }
  static void text(QString& out, qint8 v) { out += QString::number(v); }
  static bool equal(qint8 a, qint8 b) { return a == b; }
  static std::size_t hash(qint8 v) { return std::hash<qint8>{}(v); }
};

template <>
struct FieldOps<CompactText> {
  static SqlValue toSql(const CompactText& v) { return v.toString(); }
  template <class Row>
  static CompactText read(const Row& row, int i, const Column&, const ReadContext&) {
    return CompactText::fromUtf8(row.utf8(i));
  }
  static void text(QString& out, const CompactText& v) { v.appendTo(out); }
  static bool equal(const CompactText& a, const CompactText& b) { return a == b; }
  static std::size_t hash(const CompactText& v) { return qHash(v); }
};

template <>
struct FieldOps<QByteArray> {
  static SqlValue toSql(const QByteArray& v) { return v; }
  template <class Row>
  static QByteArray read(const Row& row, int i, const Column&, const ReadContext&) { return row.blob(i); }
  static void text(QString& out, const QByteArray& v) { out += blobText(v); }
  static bool equal(const QByteArray& a, const QByteArray& b) { return a == b; }
  static std::size_t hash(const QByteArray& v) { return qHash(v); }
};

template <>
struct FieldOps<StoredMoment> {
  static SqlValue toSql(StoredMoment v) { return v.seconds(); }
  template <class Row>
  static StoredMoment read(const Row& row, int i, const Column& c, const ReadContext& context) {
    if (row.type(i) == SqlType::integer && StoredMoment::holds(row.integer(i))) return StoredMoment(row.integer(i));
    throwUnreadable(context, c, row.value(i), "is not a moment");
  }
    static void text(QString& out, StoredMoment v) { out += storedMomentText(v); }
  static bool equal(StoredMoment a, StoredMoment b) { return a == b; }
  static std::size_t hash(StoredMoment v) { return std::hash<StoredMoment>{}(v); }
};

template <>
struct FieldOps<QDate> {
  // An invalid day is no day: written as NULL, which a NOT NULL column refuses.
  static SqlValue toSql(QDate v) {
    if (!v.isValid()) return SqlNull{};
    return CalendarDayConverter::bound(v);
  }
  template <class Row>
  static QDate read(const Row& row, int i, const Column& c, const ReadContext& context) {
    if (row.type(i) == SqlType::integer) {
      const QDate day = CalendarDayConverter::fromSql(row.integer(i), context.clock);
      if (day.isValid()) return day;
    }
    throwUnreadable(context, c, row.value(i), "is not a calendar day");
  }
  static void text(QString& out, QDate v) { out += dayFieldText(v); }
  static bool equal(QDate a, QDate b) { return a == b; }
  static std::size_t hash(QDate v) { return std::hash<qint64>{}(v.toJulianDay()); }
};

template <>
struct FieldOps<CompactDate> {
  static SqlValue toSql(CompactDate v) { return FieldOps<QDate>::toSql(v); }
  template <class Row>
  static CompactDate read(const Row& row, int i, const Column& c, const ReadContext& context) {
    return FieldOps<QDate>::read(row, i, c, context);
  }
  static void text(QString& out, CompactDate v) { FieldOps<QDate>::text(out, v); }
  static bool equal(CompactDate a, CompactDate b) { return a == b; }
  static std::size_t hash(CompactDate v) { return FieldOps<QDate>::hash(v); }
};

template <>
struct FieldOps<Decimal> {
  static SqlValue toSql(const Decimal& v) { return DecimalConverter::toSql(v); }
  template <class Row>
  static Decimal read(const Row& row, int i, const Column& c, const ReadContext& context) {
    if (std::optional<Decimal> value = Decimal::parse(row.utf8(i))) return *std::move(value);
    throwUnreadable(context, c, row.value(i), "is not a decimal");
  }
  static void text(QString& out, const Decimal& v) { out += v.toString(); }
  static bool equal(const Decimal& a, const Decimal& b) { return a == b; }
  static std::size_t hash(const Decimal& v) { return v.hash(); }
};

template <class T>
struct FieldOps<std::optional<T>> {
  static SqlValue toSql(const std::optional<T>& v) {
    if (!v) return SqlNull{};
    return FieldOps<T>::toSql(*v);
  }
  static void text(QString& out, const std::optional<T>& v) {
    if (v) {
      FieldOps<T>::text(out, *v);
    } else {
      out += QStringLiteral("null");
    }
  }
  static bool equal(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b) return !a && !b;
    return FieldOps<T>::equal(*a, *b);
  }
  static std::size_t hash(const std::optional<T>& v) { return v ? FieldOps<T>::hash(*v) : 0x5bd1e995U; }
};

template <>
struct FieldOps<OptionalId> {
  static SqlValue toSql(OptionalId v) { return FieldOps<std::optional<qint64>>::toSql(v); }
  static void text(QString& out, OptionalId v) { FieldOps<std::optional<qint64>>::text(out, v); }
  static bool equal(OptionalId a, OptionalId b) { return a == b; }
  static std::size_t hash(OptionalId v) { return FieldOps<std::optional<qint64>>::hash(v); }
};

template <>
struct FieldOps<OptionalCode> {
  static SqlValue toSql(OptionalCode v) { return FieldOps<std::optional<qint64>>::toSql(v); }
  static void text(QString& out, OptionalCode v) { FieldOps<std::optional<qint64>>::text(out, v); }
  static bool equal(OptionalCode a, OptionalCode b) { return a == b; }
  static std::size_t hash(OptionalCode v) { return FieldOps<std::optional<qint64>>::hash(v); }
};

template <>
struct FieldOps<OptionalDecimal> {
  static SqlValue toSql(const OptionalDecimal& v) { return FieldOps<std::optional<Decimal>>::toSql(v); }
  static void text(QString& out, const OptionalDecimal& v) { FieldOps<std::optional<Decimal>>::text(out, v); }
  static bool equal(const OptionalDecimal& a, const OptionalDecimal& b) { return a == b; }
  static std::size_t hash(const OptionalDecimal& v) { return FieldOps<std::optional<Decimal>>::hash(v); }
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <>
struct IsOptional<OptionalId> : std::true_type {};
template <>
struct IsOptional<OptionalCode> : std::true_type {};
template <>
struct IsOptional<OptionalDecimal> : std::true_type {};

template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
  using Type = T;
};

// The field read from result column `index` (-1: not in the result, which
// reads as NULL).
template <class T, class Row>
T readField(const Row& row, int index, const Column& column, const ReadContext& context) {
  const bool null = index < 0 || row.isNull(index);
  if constexpr (std::is_same_v<T, OptionalId>) {
    if (null) return std::nullopt;
    const qint64 id = FieldOps<qint64>::read(row, index, column, context);
    if (id == OptionalId::kNone) throwUnreadable(context, column, row.value(index), "is out of range");
    return id;
  } else if constexpr (IsOptional<T>::value) {
    if (null) return std::nullopt;
    return FieldOps<typename T::value_type>::read(row, index, column, context);
  } else {
    if (null) throwNull(context, column);
    return FieldOps<T>::read(row, index, column, context);
  }
}

inline QLatin1String latin1(std::string_view text) {
  return QLatin1String(text.data(), static_cast<qsizetype>(text.size()));
}

// Row records. `fields` is the tuple of member pointers in column order.
// `row` is a ResultRow or a CopiedRow.

template <class Record, class Fields, class Row>
Record mapRecord(const TableSpec& spec, const Fields& fields, const Row& row, QStringView prefix,
                 const ComputerClock& clock) {
  const std::span<const int> indices = row.columnIndices(spec, prefix);
  const ReadContext context{spec, clock};
  Record record;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((record.*std::get<I>(fields) =
          readField<typename MemberOf<std::tuple_element_t<I, Fields>>::Type>(row, indices[I], spec.columns[I], context)),
     ...);
  }(std::make_index_sequence<std::tuple_size_v<Fields>>());
  return record;
}

template <class Record, class Fields>
QString recordText(const TableSpec& spec, const Fields& fields, const Record& record) {
  QString out = latin1(spec.recordName) + QLatin1Char('(');
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((out += (I > 0 ? QStringLiteral(", ") : QString()) + latin1(spec.columns[I].fieldName) + QStringLiteral(": "),
      FieldOps<typename MemberOf<std::tuple_element_t<I, Fields>>::Type>::text(out, record.*std::get<I>(fields))),
     ...);
  }(std::make_index_sequence<std::tuple_size_v<Fields>>());
  return out + QLatin1Char(')');
}

template <class Record, class Fields>
bool recordsEqual(const Fields& fields, const Record& a, const Record& b) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return (FieldOps<typename MemberOf<std::tuple_element_t<I, Fields>>::Type>::equal(a.*std::get<I>(fields),
                                                                                        b.*std::get<I>(fields)) &&
            ...);
  }(std::make_index_sequence<std::tuple_size_v<Fields>>());
}

template <class Record, class Fields>
std::size_t recordHash(const Fields& fields, const Record& record) {
  std::size_t seed = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((seed = combineHash(seed, FieldOps<typename MemberOf<std::tuple_element_t<I, Fields>>::Type>::hash(
                                   record.*std::get<I>(fields)))),
     ...);
  }(std::make_index_sequence<std::tuple_size_v<Fields>>());
  return seed;
}

// Companions. `slotList` is the tuple of Value<T> member pointers in column
// order, followed by `rowid` where the table has that slot.

inline std::string_view slotName(const TableSpec& spec, std::size_t index) {
  return index < spec.columns.size() ? spec.columns[index].sqlName : std::string_view("rowid");
}

inline std::string_view slotFieldName(const TableSpec& spec, std::size_t index) {
  return index < spec.columns.size() ? spec.columns[index].fieldName : std::string_view("rowid");
}

template <class Companion, class SlotList>
ColumnMap companionColumns(const TableSpec& spec, const SlotList& slotList, const Companion& companion) {
  ColumnMap out;
  out.reserve(std::tuple_size_v<SlotList>);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          const auto& slot = companion.*std::get<I>(slotList);
          using T = typename std::remove_cvref_t<decltype(slot)>::Type;
          if (slot.present()) out.push_back({slotName(spec, I), FieldOps<T>::toSql(slot.value())});
        }(),
        ...);
  }(std::make_index_sequence<std::tuple_size_v<SlotList>>());
  return out;
}

template <class Companion, class SlotList>
QString companionText(const TableSpec& spec, const SlotList& slotList, const Companion& companion) {
  QString out = latin1(spec.companionName) + QLatin1Char('(');
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          const auto& slot = companion.*std::get<I>(slotList);
          using T = typename std::remove_cvref_t<decltype(slot)>::Type;
          if (I > 0) out += QStringLiteral(", ");
          out += latin1(slotFieldName(spec, I)) + QStringLiteral(": ");
          if (slot.present()) {
            out += QStringLiteral("Value(");
            FieldOps<T>::text(out, slot.value());
            out += QLatin1Char(')');
          } else {
            out += QStringLiteral("Value.absent()");
          }
        }(),
        ...);
  }(std::make_index_sequence<std::tuple_size_v<SlotList>>());
  return out + QLatin1Char(')');
}

// `base` with every slot that `changes` holds replaced.
template <class Companion, class SlotList>
Companion companionWith(const SlotList& slotList, Companion base, const Companion& changes) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (
        [&] {
          if ((changes.*std::get<I>(slotList)).present()) base.*std::get<I>(slotList) = changes.*std::get<I>(slotList);
        }(),
        ...);
  }(std::make_index_sequence<std::tuple_size_v<SlotList>>());
  return base;
}

}  // namespace pv::record_codec
