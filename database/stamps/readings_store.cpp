#include "database/stamps/readings_store.h"

#include <nlohmann/json.hpp>

#include <string>

#include "core/json_text.h"
#include "database/schema/setting_keys.h"
#include "database/schema/settings_store.h"

// Stored form, one setting per bucket:
//
//   "dates.readings." bucket  ->  { key: [stored, canonical, flags], ... }
//   key                       =   table "|" row uid "|" column
//   "dates.readingsCount"     ->  decimal digits of the total over all buckets
//
// A bucket whose text is not such an object reads as empty: its readings are
// lost, but the store stays usable and the next flush rewrites it whole.

namespace pv {
namespace {

const QString kBucketPrefix = settingKeys::kDatesReadingsPrefix;
const QString kCountKey = settingKeys::kDatesReadingsCount;

bool isLowerHex(QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }

std::string readingKey(const QString& table, const QString& rowUid, const QString& column) {
  return (table + u'|' + rowUid + u'|' + column).toStdString();
}

}  // namespace

struct ReadingsStore::Bucket {
  nlohmann::ordered_json readings = nlohmann::ordered_json::object();
  bool changed = false;
};

ReadingsStore::ReadingsStore(Connection& connection, const SettingsTable& settings)
    : connection_(connection), settings_(settings) {}

ReadingsStore::~ReadingsStore() = default;

QString ReadingsStore::bucketOf(const QString& rowUid) {
  if (rowUid.size() >= 2 && isLowerHex(rowUid[0]) && isLowerHex(rowUid[1])) return rowUid.left(2);
  return QStringLiteral("other");
}

ReadingsStore::Bucket& ReadingsStore::bucket(const QString& name) {
  auto found = buckets_.find(name);
  if (found != buckets_.end()) return *found->second;
  auto loaded = std::make_unique<Bucket>();
  if (const std::optional<QString> text = readSetting(connection_, settings_, kBucketPrefix + name)) {
    nlohmann::ordered_json parsed = parseOrderedJson(text->toStdString());
    if (parsed.is_object()) loaded->readings = std::move(parsed);
  }
  return *buckets_.emplace(name, std::move(loaded)).first->second;
}

qint64 ReadingsStore::total() {
  if (!total_.has_value()) {
    bool ok = false;
    const qint64 stored = readSetting(connection_, settings_, kCountKey).value_or(QString()).toLongLong(&ok);
    total_ = ok && stored > 0 ? stored : 0;
  }
  return *total_;
}

bool ReadingsStore::put(const QString& table, const QString& rowUid, const QString& column, const Reading& reading) {
  Bucket& target = bucket(bucketOf(rowUid));
  const std::string key = readingKey(table, rowUid, column);
  const bool isNew = !target.readings.contains(key);
  if (isNew && total() + added_ >= capacity) return false;
  target.readings[key] = nlohmann::ordered_json::array({reading.stored, reading.canonical, reading.flags});
  target.changed = true;
  if (isNew) ++added_;
  return true;
}

void ReadingsStore::flush() {
  bool anyChanged = false;
  for (auto& [name, held] : buckets_) {
    if (!held->changed) continue;
    anyChanged = true;
    if (held->readings.empty()) {
      deleteSetting(connection_, settings_, kBucketPrefix + name);
    } else {
      writeSetting(connection_, settings_, kBucketPrefix + name, QString::fromStdString(dumpJson(held->readings)));
    }
    held->changed = false;
  }
  if (!anyChanged) return;
  total_ = total() + added_;
  added_ = 0;
  writeSetting(connection_, settings_, kCountKey, QString::number(*total_));
}

}  // namespace pv
