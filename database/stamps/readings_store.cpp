#include "database/stamps/readings_store.h"

#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>

#include "core/calendar_day.h"
#include "core/json_integer.h"
#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"

// Stored form, one setting per bucket:
//
//   "dates.readings." bucket  ->  { key: [raw, written, flags], ... }
//   key                       =   table "|" uid "|" column
//   "dates.readingsCount"     ->  decimal digits of the total over all buckets
//
// An entry that is not a reading is dropped when its bucket is read, and a
// bucket whose text is not an object reads as empty: the store stays usable
// and the next flush of that bucket rewrites it whole.

namespace pv {
namespace {

const QString kBucketPrefix = settingKeys::kDatesReadingsPrefix;
const QString kCountKey = settingKeys::kDatesReadingsCount;
// Earlier versions kept every uid that did not begin with two lower-case
// hexadecimal digits here.
const QString kLegacyBucket = QStringLiteral("other");

bool isLowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

bool beginsWithLowerHexPair(const QString& text) {
  return text.size() >= 2 && isLowerHex(text[0]) && isLowerHex(text[1]);
}

template <class Json>
std::optional<Reading> readingOf(const Json& json) {
  if (!json.is_array() || json.size() < 3) return std::nullopt;
  const std::optional<qint64> raw = jsonInteger(json[0]);
  const std::optional<qint64> written = jsonInteger(json[1]);
  const std::optional<qint64> flags = jsonInteger(json[2]);
  if (!raw || !written || !flags) return std::nullopt;
  return Reading{*raw, *written, *flags};
}

}  // namespace

struct ReadingsStore::Bucket {
  std::map<QString, Reading> readings;
  bool changed = false;
};

OrderedJson Reading::toJson() const { return OrderedJson::array({raw, written, flags}); }

std::optional<Reading> Reading::fromJson(const OrderedJson& json) { return readingOf(json); }

std::optional<Reading> Reading::fromJson(const nlohmann::json& json) { return readingOf(json); }

ReadingsStore::ReadingsStore(Connection& connection, const SettingsTable& settings)
    : connection_(connection), settings_(settings) {}

ReadingsStore::~ReadingsStore() = default;

QString ReadingsStore::keyOf(const QString& table, const QString& uid, const QString& column) {
  return table + u'|' + uid + u'|' + column;
}

QString ReadingsStore::bucketOf(const QString& uid) {
  const QString lowered = uid.left(2).toLower();
  if (beginsWithLowerHexPair(lowered)) return lowered.left(2);
  unsigned hash = 0;
  for (const QChar c : uid) hash = (hash * 31 + c.unicode()) % 256;
  return QStringLiteral("%1").arg(hash, 2, 16, QLatin1Char('0'));
}

std::map<QString, Reading> ReadingsStore::parseBucket(const std::optional<QString>& text) {
  std::map<QString, Reading> readings;
  if (!text) return readings;
  // Keys in any order: an ordered object would search its members on every
  // insert, and a full bucket holds hundreds.
  const nlohmann::json parsed = parseJson(text->toStdString());
  if (!parsed.is_object()) return readings;
  for (const auto& [key, value] : parsed.items()) {
    if (const std::optional<Reading> reading = readingOf(value)) {
      readings.emplace_hint(readings.end(), QString::fromStdString(key), *reading);
    }
  }
  return readings;
}

ReadingsStore::Bucket& ReadingsStore::bucket(const QString& name) {
  auto found = buckets_.find(name);
  if (found != buckets_.end()) return *found->second;
  auto loaded = std::make_unique<Bucket>();
  loaded->readings = parseBucket(readSetting(connection_, settings_, kBucketPrefix + name));
  return *buckets_.emplace(name, std::move(loaded)).first->second;
}

ReadingsStore::Bucket* ReadingsStore::legacyBucketOf(const QString& uid) {
  if (beginsWithLowerHexPair(uid)) return nullptr;  // the bucket of old and new alike
  return &bucket(kLegacyBucket);
}

qint64 ReadingsStore::storedCount() {
  if (!storedCount_) storedCount_ = readCounterSetting(connection_, settings_, kCountKey);
  return *storedCount_;
}

std::optional<Reading> ReadingsStore::get(const QString& table, const QString& uid, const QString& column) {
  const QString key = keyOf(table, uid, column);
  for (Bucket* held : {&bucket(bucketOf(uid)), legacyBucketOf(uid)}) {
    if (held == nullptr) continue;
    const auto found = held->readings.find(key);
    if (found != held->readings.end()) return found->second;
  }
  return std::nullopt;
}

bool ReadingsStore::put(const QString& table, const QString& uid, const QString& column, const Reading& reading) {
  Bucket& target = bucket(bucketOf(uid));
  const QString key = keyOf(table, uid, column);
  bool isNew = !target.readings.contains(key);
  if (isNew) {
    // A reading of an earlier version's bucket moves over.
    Bucket* legacy = legacyBucketOf(uid);
    if (legacy != nullptr && legacy->readings.erase(key) > 0) {
      legacy->changed = true;
      isNew = false;
    }
  }
  if (isNew && storedCount() + unflushed_ >= capacity) return false;
  target.readings.insert_or_assign(key, reading);
  target.changed = true;
  if (isNew) ++unflushed_;
  return true;
}

void ReadingsStore::remove(const QString& table, const QString& uid, const QString& column) {
  const QString key = keyOf(table, uid, column);
  for (Bucket* held : {&bucket(bucketOf(uid)), legacyBucketOf(uid)}) {
    if (held == nullptr || held->readings.erase(key) == 0) continue;
    held->changed = true;
    --unflushed_;
  }
}

void ReadingsStore::flush() {
  for (auto& [name, held] : buckets_) {
    if (!held->changed) continue;
    if (held->readings.empty()) {
      deleteSetting(connection_, settings_, kBucketPrefix + name);
    } else {
      nlohmann::json json = nlohmann::json::object();
      for (const auto& [key, reading] : held->readings) {
        json.emplace(key.toStdString(), nlohmann::json::array({reading.raw, reading.written, reading.flags}));
      }
      writeSetting(connection_, settings_, kBucketPrefix + name,
                   QString::fromStdString(dumpJson(json, -1, JsonBadUtf8::Replace)));
    }
    held->changed = false;
  }
  if (unflushed_ == 0) return;
  storedCount_ = std::max<qint64>(0, storedCount() + unflushed_);
  unflushed_ = 0;
  writeSetting(connection_, settings_, kCountKey, QString::number(*storedCount_));
}

std::vector<StoredReading> ReadingsStore::provisionalOfTimes(const std::set<qint64>& times) {
  flush();
  std::vector<QString> names;
  {
    Statement select =
        connection_.prepare(u"SELECT \"key\", \"value\" FROM \"settings\" WHERE \"key\" LIKE ?1 ORDER BY \"key\"");
    select.bind(1, kBucketPrefix + u'%');
    while (select.step()) {
      const QString key = select.row().text(0);
      // LIKE ignores letter case; the count's own setting is no bucket.
      if (!key.startsWith(kBucketPrefix)) continue;
      const QString name = key.mid(kBucketPrefix.size());
      if (name.size() != 2 && name != kLegacyBucket) continue;
      if (!buckets_.contains(name)) {
        auto loaded = std::make_unique<Bucket>();
        loaded->readings =
            parseBucket(select.row().isNull(1) ? std::nullopt : std::optional<QString>(select.row().text(1)));
        buckets_.emplace(name, std::move(loaded));
      }
      names.push_back(name);
    }
  }
  std::vector<StoredReading> found;
  for (const QString& name : names) {
    for (const auto& [key, reading] : buckets_.at(name)->readings) {
      if (!reading.provisional() || !times.contains(storedTimeOfDay(reading.raw))) continue;
      const QStringList parts = key.split(u'|');
      if (parts.size() != 3) continue;
      found.push_back(StoredReading{parts[0], parts[1], parts[2], reading});
    }
  }
  return found;
}

}  // namespace pv
