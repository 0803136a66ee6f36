// The readings of calendar-day columns of synchronised rows: what a stored
// day value was before it was rewritten (as it arrived from another device,
// or as the dates correction found it) and what was written in its place,
// so that the synchronisation engine can settle provisional days later and
// send days back out as they arrived. Kept in the document's settings in
// buckets ("dates.readings." + bucket) with the total in
// "dates.readingsCount".
// Worker thread only: every call runs on the given connection and joins
// whatever transaction is open on it. Failures of the settings table throw
// DatabaseError; unreadable stored values read as empty, never throw.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/json_text.h"

namespace pv {

class Connection;
class SettingsTable;

struct Reading {
  static constexpr qint64 provisionalFlag = 1;  // the written day is provisional
  static constexpr qint64 nowKeptFlag = 2;      // counted in the now-kept counter

  qint64 raw = 0;      // the stored seconds as they arrived or were found
  qint64 written = 0;  // the stored seconds written in their place
  qint64 flags = 0;

  [[nodiscard]] bool provisional() const noexcept { return (flags & provisionalFlag) != 0; }
  [[nodiscard]] bool nowKept() const noexcept { return (flags & nowKeptFlag) != 0; }

  // [raw, written, flags].
  [[nodiscard]] OrderedJson toJson() const;
  // A list of at least three elements whose first three are integers; none
  // for anything else.
  [[nodiscard]] static std::optional<Reading> fromJson(const OrderedJson& json);
  [[nodiscard]] static std::optional<Reading> fromJson(const nlohmann::json& json);

  friend bool operator==(const Reading&, const Reading&) = default;
};

// A reading with the row column it belongs to.
struct StoredReading {
  QString table;
  QString uid;
  QString column;
  Reading reading;

  friend bool operator==(const StoredReading&, const StoredReading&) = default;
};

class ReadingsStore {
 public:
  // Readings beyond this many are refused.
  static constexpr qint64 capacity = 200000;

  // `connection` and `settings` must outlive the store.
  ReadingsStore(Connection& connection, const SettingsTable& settings);
  ~ReadingsStore();
  ReadingsStore(const ReadingsStore&) = delete;
  ReadingsStore& operator=(const ReadingsStore&) = delete;

  [[nodiscard]] std::optional<Reading> get(const QString& table, const QString& uid, const QString& column);
  // Stores (or replaces) the reading of one column of one row. False, and
  // nothing stored, when the reading is new and the store holds `capacity`
  // readings already (flushed ones and new ones not yet flushed).
  bool put(const QString& table, const QString& uid, const QString& column, const Reading& reading);
  // Nothing when there is no such reading.
  void remove(const QString& table, const QString& uid, const QString& column);
  // Writes every changed bucket, deletes the setting of a bucket left empty
  // and, when readings were added or removed, the stored total.
  void flush();
  // Flushes, then every reading flagged provisional whose raw value's time
  // of day is among `times`, bucket by bucket in key order.
  [[nodiscard]] std::vector<StoredReading> provisionalOfTimes(const std::set<qint64>& times);

  // table "|" uid "|" column.
  [[nodiscard]] static QString keyOf(const QString& table, const QString& uid, const QString& column);
  // The first two characters of the lower-cased uid when both are
  // hexadecimal digits; otherwise a 31-multiplier hash of the uid's UTF-16
  // code units modulo 256, as two lower-case hexadecimal digits.
  [[nodiscard]] static QString bucketOf(const QString& uid);
  // The readings of a bucket's stored text: the entries whose value is a
  // valid reading; empty for none or anything but a JSON object.
  [[nodiscard]] static std::map<QString, Reading> parseBucket(const std::optional<QString>& text);

 private:
  struct Bucket;

  Bucket& bucket(const QString& name);
  // Where earlier versions kept the readings of uids that do not begin with
  // two lower-case hexadecimal digits; read and emptied, never added to.
  [[nodiscard]] Bucket* legacyBucketOf(const QString& uid);
  [[nodiscard]] qint64 storedCount();

  Connection& connection_;
  const SettingsTable& settings_;
  std::map<QString, std::unique_ptr<Bucket>> buckets_;  // loaded on first use
  std::optional<qint64> storedCount_;                   // read on first use
  qint64 unflushed_ = 0;                                // added minus removed since the last flush
};

}  // namespace pv
