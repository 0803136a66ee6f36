// Child rows written with a reference left empty because the parent record
// had not arrived (`sync_pending_relink`), and the filling in of those
// references once the parent is applied. Plain statements on the caller's
// connection, so each call can run inside the caller's transaction. Worker
// thread only; failures throw DatabaseError.
#pragma once

#include <QString>
#include <QStringView>

#include <map>
#include <span>

namespace pv {

class Connection;
struct Column;
struct TableSpec;

// The reference columns a relink may fill: the declared references of the
// syncable tables among the given table descriptions. Entries come from the
// document file, which may be tampered with or faulty, so only these columns
// are ever written. Immutable once built; `tables` must outlive it.
class RelinkTargets {
 public:
  explicit RelinkTargets(std::span<const TableSpec* const> tables);

  // The column `column` of the syncable table `table` when it is declared as
  // a reference to `parentTable`, or nullptr.
  [[nodiscard]] const Column* referenceColumn(QStringView table, QStringView column, QStringView parentTable) const;
  [[nodiscard]] const TableSpec* table(QStringView table) const;

 private:
  std::map<QString, const TableSpec*, std::less<>> tables_;
};

struct PendingReference {
  QString fkColumn;
  QString parentUid;
};

// A child row was applied: its earlier entries go, and one entry is written
// for each reference column it had to leave empty.
void recordPendingRelinks(Connection& connection, const QString& childTable, const QString& childUid,
                          std::span<const PendingReference> references);

struct RelinkOutcome {
  qint64 relinked = 0;  // child rows whose reference was filled in
  qint64 refused = 0;   // entries naming no reference column of a syncable table
  friend bool operator==(const RelinkOutcome&, const RelinkOutcome&) = default;
};

// A record of `parentTable` with uid `parentUid` and local id `parentId` was
// applied (not a deletion): every entry waiting for it fills in its child's
// reference where that is still empty, provided the entry names a reference
// column of a syncable table that points to `parentTable`; other entries are
// dropped unread. All entries of that parent are deleted.
RelinkOutcome relinkChildren(Connection& connection, const RelinkTargets& targets, QStringView parentTable,
                             const QString& parentUid, qint64 parentId);

}  // namespace pv
