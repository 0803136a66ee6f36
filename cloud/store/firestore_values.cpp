#include "cloud/store/firestore_values.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/error.h"

namespace pv {
namespace {

namespace chr = std::chrono;

constexpr qint64 kMicrosPerSecond = 1'000'000;

[[noreturn]] void noEncoding(const char* what) { throw ArgumentError("value", what); }

std::string utf8(const QString& text) { return text.toStdString(); }

bool digitsAt(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

std::optional<qint64> integerOfText(std::string_view text) {
  qint64 value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

std::optional<QByteArray> bytesOfBase64(std::string_view text) {
  QByteArray normal(text.data(), static_cast<qsizetype>(text.size()));
  normal.replace('+', '-').replace('/', '_');
  while (normal.endsWith('=')) normal.chop(1);
  if (normal.contains('=') || normal.size() % 4 == 1) return std::nullopt;
  while (normal.size() % 4 != 0) normal.append('=');
  QByteArray::FromBase64Result decoded =
      QByteArray::fromBase64Encoding(normal, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return std::move(decoded.decoded);
}

void walkMask(const FirestoreFields& fields, const QString& prefix, QStringList& paths) {
  for (const FirestoreField& field : fields) {
    const QString path = prefix + fieldPathSegment(field.name);
    const auto* nested = field.value.as<FirestoreFields>();
    if (nested != nullptr && !nested->empty()) {
      walkMask(*nested, path + u'.', paths);
    } else {
      paths << path;
    }
  }
}

}  // namespace

FirestoreFields::FirestoreFields() = default;
FirestoreFields::FirestoreFields(std::initializer_list<FirestoreField> fields) {
  for (const FirestoreField& field : fields) set(field.name, field.value);
}
FirestoreFields::FirestoreFields(const FirestoreFields&) = default;
FirestoreFields::FirestoreFields(FirestoreFields&&) noexcept = default;
FirestoreFields& FirestoreFields::operator=(const FirestoreFields&) = default;
FirestoreFields& FirestoreFields::operator=(FirestoreFields&&) noexcept = default;
FirestoreFields::~FirestoreFields() = default;

void FirestoreFields::set(const QString& name, FirestoreValue value) {
  for (FirestoreField& field : fields_) {
    if (field.name == name) {
      field.value = std::move(value);
      return;
    }
  }
  fields_.push_back(FirestoreField{name, std::move(value)});
}

const FirestoreValue* FirestoreFields::find(const QString& name) const {
  for (const FirestoreField& field : fields_) {
    if (field.name == name) return &field.value;
  }
  return nullptr;
}

QStringList FirestoreFields::names() const {
  QStringList names;
  names.reserve(static_cast<qsizetype>(fields_.size()));
  for (const FirestoreField& field : fields_) names << field.name;
  return names;
}

FirestoreFields::const_iterator FirestoreFields::begin() const { return fields_.begin(); }
FirestoreFields::const_iterator FirestoreFields::end() const { return fields_.end(); }
std::size_t FirestoreFields::size() const noexcept { return fields_.size(); }
bool FirestoreFields::empty() const noexcept { return fields_.empty(); }

bool operator==(const FirestoreFields& a, const FirestoreFields& b) { return a.fields_ == b.fields_; }

QString timestampText(FirestoreTimestamp timestamp) {
  const chr::sys_time<chr::microseconds> moment{chr::microseconds(timestamp.micros)};
  const chr::sys_days day = chr::floor<chr::days>(moment);
  const chr::year_month_day date{day};
  const int year = static_cast<int>(date.year());
  if (year < 1 || year > 9999) noEncoding("no Firestore REST wire encoding for a timestamp outside the years 1 to 9999");
  const chr::hh_mm_ss<chr::microseconds> time{moment - day};
  const auto micros = static_cast<int>(time.subseconds().count());
  const QString head = QString::asprintf("%04d-%02u-%02uT%02d:%02d:%02d", year, static_cast<unsigned>(date.month()),
                                         static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                                         static_cast<int>(time.minutes().count()),
                                         static_cast<int>(time.seconds().count()));
  if (micros % 1000 != 0) return head + QString::asprintf(".%06dZ", micros);
  return head + QString::asprintf(".%03dZ", micros / 1000);
}

std::optional<FirestoreTimestamp> readTimestampText(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digitsAt(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digitsAt(text, 5, 2, month) ||
      text[7] != '-' || !digitsAt(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !digitsAt(text, 11, 2, hour) || text[13] != ':' || !digitsAt(text, 14, 2, minute) || text[16] != ':' ||
      !digitsAt(text, 17, 2, second)) {
    return std::nullopt;
  }
  const chr::year_month_day date{chr::year(year), chr::month(static_cast<unsigned>(month)),
                                 chr::day(static_cast<unsigned>(day))};
  if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  std::size_t at = 19;
  qint64 fraction = 0;
  if (text[at] == '.') {
    ++at;
    int digits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (digits < 6) fraction = fraction * 10 + (text[at] - '0');
      ++digits;
      ++at;
    }
    if (digits == 0) return std::nullopt;
    for (int i = digits; i < 6; ++i) fraction *= 10;
  }
  qint64 offsetSeconds = 0;
  if (at + 1 == text.size() && (text[at] == 'Z' || text[at] == 'z')) {
    ++at;
  } else if (at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && text[at + 3] == ':') {
    int offsetHours = 0, offsetMinutes = 0;
    if (!digitsAt(text, at + 1, 2, offsetHours) || !digitsAt(text, at + 4, 2, offsetMinutes) || offsetHours > 23 ||
        offsetMinutes > 59) {
      return std::nullopt;
    }
    offsetSeconds = (text[at] == '-' ? -1 : 1) * (offsetHours * 3600LL + offsetMinutes * 60LL);
    at += 6;
  }
  if (at != text.size()) return std::nullopt;
  const qint64 days = chr::sys_days(date).time_since_epoch().count();
  const qint64 seconds = days * 86400 + hour * 3600LL + minute * 60LL + second - offsetSeconds;
  return FirestoreTimestamp{seconds * kMicrosPerSecond + fraction};
}

OrderedJson encodeValue(const FirestoreValue& value) {
  OrderedJson wire = OrderedJson::object();
  std::visit(
      [&wire](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          wire["nullValue"] = nullptr;
        } else if constexpr (std::is_same_v<T, qint64>) {
          wire["integerValue"] = std::to_string(held);
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no form for them: written, they would come back as null.
          if (!std::isfinite(held)) noEncoding("no Firestore REST wire encoding for a real that is not finite");
          wire["doubleValue"] = held;
        } else if constexpr (std::is_same_v<T, bool>) {
          wire["booleanValue"] = held;
        } else if constexpr (std::is_same_v<T, QString>) {
          wire["stringValue"] = utf8(held);
        } else if constexpr (std::is_same_v<T, QByteArray>) {
          wire["bytesValue"] = held.toBase64(QByteArray::Base64UrlEncoding).toStdString();
        } else if constexpr (std::is_same_v<T, FirestoreTimestamp>) {
          wire["timestampValue"] = utf8(timestampText(held));
        } else if constexpr (std::is_same_v<T, FirestoreList>) {
          OrderedJson values = OrderedJson::array();
          for (const FirestoreValue& element : held) values.push_back(encodeValue(element));
          wire["arrayValue"] = OrderedJson{{"values", std::move(values)}};
        } else {
          static_assert(std::is_same_v<T, FirestoreFields>);
          wire["mapValue"] = OrderedJson{{"fields", encodeFields(held)}};
        }
      },
      value.kind());
  return wire;
}

FirestoreValue decodeValue(const OrderedJson& json) {
  if (!json.is_object()) return {};
  if (json.contains("nullValue")) return {};
  if (const auto found = json.find("booleanValue"); found != json.end() && found->is_boolean()) {
    return found->get<bool>();
  }
  if (const auto found = json.find("integerValue"); found != json.end()) {
    if (found->is_string()) {
      const std::optional<qint64> read = integerOfText(found->get_ref<const std::string&>());
      return read ? FirestoreValue(*read) : FirestoreValue();
    }
    if (found->is_number_unsigned()) {
      const auto read = found->get<std::uint64_t>();
      if (read > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) return {};
      return static_cast<qint64>(read);
    }
    if (found->is_number_integer()) return found->get<qint64>();
  }
  if (const auto found = json.find("doubleValue"); found != json.end() && found->is_number()) {
    return found->get<double>();
  }
  if (const auto found = json.find("stringValue"); found != json.end() && found->is_string()) {
    return QString::fromStdString(found->get_ref<const std::string&>());
  }
  if (const auto found = json.find("timestampValue"); found != json.end() && found->is_string()) {
    const std::optional<FirestoreTimestamp> read = readTimestampText(found->get_ref<const std::string&>());
    return read ? FirestoreValue(*read) : FirestoreValue();
  }
  if (const auto found = json.find("bytesValue"); found != json.end() && found->is_string()) {
    std::optional<QByteArray> read = bytesOfBase64(found->get_ref<const std::string&>());
    return read ? FirestoreValue(std::move(*read)) : FirestoreValue();
  }
  if (const auto found = json.find("arrayValue"); found != json.end() && found->is_object()) {
    FirestoreList list;
    if (const auto values = found->find("values"); values != found->end() && values->is_array()) {
      list.reserve(values->size());
      for (const OrderedJson& element : *values) list.push_back(decodeValue(element));
    }
    return list;
  }
  if (const auto found = json.find("mapValue"); found != json.end() && found->is_object()) {
    const auto fields = found->find("fields");
    return fields != found->end() ? decodeFields(*fields) : FirestoreFields();
  }
  return {};
}

OrderedJson encodeFields(const FirestoreFields& fields) {
  OrderedJson wire = OrderedJson::object();
  for (const FirestoreField& field : fields) wire[utf8(field.name)] = encodeValue(field.value);
  return wire;
}

FirestoreFields decodeFields(const OrderedJson& json) {
  FirestoreFields fields;
  if (!json.is_object()) return fields;
  fields.fields_.reserve(json.size());
  for (auto member = json.begin(); member != json.end(); ++member) {
    fields.fields_.push_back(FirestoreField{QString::fromStdString(member.key()), decodeValue(member.value())});
  }
  return fields;
}

QStringList updateMaskPaths(const FirestoreFields& fields) {
  QStringList paths;
  walkMask(fields, QString(), paths);
  return paths;
}

QString fieldPathSegment(const QString& name) {
  const auto identifierStart = [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
  };
  bool plain = !name.isEmpty() && identifierStart(name.front());
  for (qsizetype i = 1; plain && i < name.size(); ++i) {
    plain = identifierStart(name[i]) || (name[i] >= u'0' && name[i] <= u'9');
  }
  if (plain) return name;
  QString escaped = name;
  escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'`', QStringLiteral("\\`"));
  return u'`' + escaped + u'`';
}

}  // namespace pv
