// The JSON form of row records, over the same field types as record_codec.h.
// Only the one generated unit that defines every record's toJson includes
// this header, so the JSON library is compiled once per set of tables.
// Decimals stand as JSON numbers of their own digits (RecordJson).
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "core/decimal.h"
#include "core/stored_moment.h"
#include "database/schema/converters.h"
#include "database/schema/internal/record_codec.h"
#include "database/schema/record_json.h"

namespace pv::record_codec {

inline nlohmann::ordered_json jsonValue(qint64 v, const ComputerClock&) { return v; }
inline nlohmann::ordered_json jsonValue(bool v, const ComputerClock&) { return v; }
inline nlohmann::ordered_json jsonValue(double v, const ComputerClock&) { return v; }
inline nlohmann::ordered_json jsonValue(const QString& v, const ComputerClock&) { return v.toStdString(); }

inline nlohmann::ordered_json jsonValue(const QByteArray& v, const ComputerClock&) {
  nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
  for (const char byte : v) bytes.push_back(static_cast<unsigned char>(byte));
  return bytes;
}

// Milliseconds since the epoch.
inline nlohmann::ordered_json jsonValue(StoredMoment v, const ComputerClock&) { return v.millis(); }

// Milliseconds since the epoch of the day's local midnight.
inline nlohmann::ordered_json jsonValue(QDate v, const ComputerClock& clock) {
  return CalendarDayConverter::midnightMillis(v, clock);
}

template <class T>
nlohmann::ordered_json jsonValue(const std::optional<T>& v, const ComputerClock& clock) {
  if (!v) return nullptr;
  return jsonValue(*v, clock);
}

template <class T>
void addJsonField(RecordJson& out, std::string_view field, const T& value, const ComputerClock& clock) {
  out.add(field, jsonValue(value, clock));
}
inline void addJsonField(RecordJson& out, std::string_view field, const Decimal& value, const ComputerClock&) {
  out.addDecimal(field, value);
}
inline void addJsonField(RecordJson& out, std::string_view field, const std::optional<Decimal>& value,
                         const ComputerClock&) {
  out.addDecimal(field, value);
}

template <class Record, class Fields>
RecordJson recordJson(const TableSpec& spec, const Fields& fields, const Record& record, const ComputerClock& clock) {
  RecordJson out;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (addJsonField(out, spec.columns[I].fieldName, record.*std::get<I>(fields), clock), ...);
  }(std::make_index_sequence<std::tuple_size_v<Fields>>());
  return out;
}

}  // namespace pv::record_codec
