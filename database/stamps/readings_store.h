// The readings of calendar-day columns of synchronised rows: what a stored
// day value was before it was rewritten to its canonical form, so that the
// synchronisation engine can tell an old reading arriving from another
// device from a real change. Kept in the document's settings in buckets
// ("dates.readings." + bucket) with the total in "dates.readingsCount".
// Worker thread only: every call runs on the given connection and joins
// whatever transaction is open on it. Failures throw DatabaseError.
#pragma once

#include <QString>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

namespace pv {

class Connection;
class SettingsTable;

struct Reading {
  qint64 stored = 0;     // the value as found, Unix seconds
  qint64 canonical = 0;  // the value written for it: 10:00 UTC of the meant date
  qint64 flags = 0;      // 0 when written by the dates correction

  friend bool operator==(const Reading&, const Reading&) = default;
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

  // Stores (or replaces) the reading of one column of one row. False, and
  // nothing stored, when the reading is new and the store holds `capacity`
  // readings already (flushed ones and new ones not yet flushed).
  bool put(const QString& table, const QString& rowUid, const QString& column, const Reading& reading);
  // Writes every changed bucket, deletes the setting of a bucket left empty
  // and updates the stored total. Nothing is written when nothing changed.
  void flush();

  // The bucket of a row uid: its first two characters when both are
  // lower-case hexadecimal digits, else "other".
  [[nodiscard]] static QString bucketOf(const QString& rowUid);

 private:
  struct Bucket;

  Bucket& bucket(const QString& name);
  [[nodiscard]] qint64 total();

  Connection& connection_;
  const SettingsTable& settings_;
  std::map<QString, std::unique_ptr<Bucket>> buckets_;  // loaded on first use
  std::optional<qint64> total_;                         // read on first use
  qint64 added_ = 0;                                    // new since the last flush
};

}  // namespace pv
