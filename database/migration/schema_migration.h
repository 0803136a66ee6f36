// Brings a document's schema to the version this program writes, on the
// open's own connection before any other statement: a new file gets the whole
// schema, an older one every upgrade step after its version in order, a
// newer one is opened unchanged with settings left for the document doctor.
// Each step looks before it acts, so a step that ran, fully or in part, can
// run again and change nothing. Worker thread only; a failing step throws its
// error, which fails the open, and the stored version stays as it was.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class AppDatabase;
class Connection;

// The number of a downgrade setting: the digits at the very start, after an
// optional lower-case "v" ("v45-beta" is 45); none for none, no digits or a
// number too large.
[[nodiscard]] std::optional<qint64> parseLastDowngradeValue(const std::optional<QString>& value);

class SchemaMigration {
 public:
  // Bound to `database`, which must outlive it.
  explicit SchemaMigration(AppDatabase& database) noexcept : database_(&database) {}

  // Compares PRAGMA user_version with AppDatabase::schemaVersion(): runs
  // onCreate for 0, onUpgrade for any other different value, makes the
  // account-list indexes of transactions where missing (not in a newer
  // document), then beforeOpen, and writes the current version when it
  // differed.
  void open(Connection& connection) const;

  // The whole schema, its unique uid indexes, the portfolio "Main" and the
  // setting "document.uid", in one transaction.
  void onCreate(Connection& connection) const;
  // Every step numbered above `from`, each in a transaction of its own, then
  // "doctor.pendingAudit"; a `from` above `to` records the downgrade instead.
  void onUpgrade(Connection& connection, int from, int to) const;
  // PRAGMA foreign_keys = ON.
  void beforeOpen(Connection& connection) const;

 private:
  void recordDowngrade(Connection& connection, int from, int to) const;

  AppDatabase* database_;
};

}  // namespace pv
