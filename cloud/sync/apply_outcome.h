// What applying one incoming record did, shared by row application, the
// natural-key rekey, the children of transactions, the parking store, the
// retry of parked records and the fixed-uid records; with the two small
// operations they share on the document's connection. Values on any thread;
// the operations on the worker only.
#pragma once

#include <QString>

#include <optional>

namespace pv {

class AppDatabase;
class Connection;

enum class ApplyKind { applied, noop, parked };

enum class NoopReason {
  fixedRecordIgnored,       // a fixed-uid type as a deletion or under another uid
  identical,                // the local row already holds this content at this version
  lwwLost,                  // the local row's version is later
  tieKeptLocal,             // same second, and the local side wins the tie
  tombstoneAlreadyApplied,  // deleted here at that very second already
  tombstoneOfNothing,       // a deletion of a row this document never had
};

// "ApplyKind.applied", "NoopReason.lwwLost", ...
[[nodiscard]] QString toString(ApplyKind kind);
[[nodiscard]] QString toString(NoopReason reason);

class ApplyOutcome {
 public:
  [[nodiscard]] static ApplyOutcome applied(qint64 stampSecs);
  [[nodiscard]] static ApplyOutcome noop(NoopReason reason);
  [[nodiscard]] static ApplyOutcome parked(QString parkReason);

  // A copy that asks the caller to queue the local row again, as a deletion
  // or not, with `stampSecs` (none: the record's stamp in milliseconds
  // divided by 1000, rounded up).
  [[nodiscard]] ApplyOutcome withResend(bool deleted = false, std::optional<qint64> stampSecs = std::nullopt) const;

  [[nodiscard]] ApplyKind kind() const noexcept { return kind_; }
  [[nodiscard]] const std::optional<qint64>& stamp() const noexcept { return stamp_; }
  [[nodiscard]] const std::optional<NoopReason>& reason() const noexcept { return reason_; }
  [[nodiscard]] const std::optional<QString>& parkReason() const noexcept { return parkReason_; }
  [[nodiscard]] bool resend() const noexcept { return resend_; }
  [[nodiscard]] const std::optional<qint64>& stampSecs() const noexcept { return stampSecs_; }
  [[nodiscard]] bool deleted() const noexcept { return deleted_; }

  // "ApplyOutcome(ApplyKind.noop, NoopReason.lwwLost)": the kind, then the
  // stamp, the noop reason and the park reason where present.
  [[nodiscard]] QString toString() const;

  friend bool operator==(const ApplyOutcome&, const ApplyOutcome&) = default;

 private:
  explicit ApplyOutcome(ApplyKind kind) noexcept : kind_(kind) {}

  ApplyKind kind_;
  std::optional<qint64> stamp_;
  std::optional<NoopReason> reason_;
  std::optional<QString> parkReason_;
  bool resend_ = false;
  std::optional<qint64> stampSecs_;
  bool deleted_ = false;
};

// The local id of the row of `table` whose uid is `uid`; none when no row
// has it. `table` must be a synchronised table (ArgumentError otherwise);
// read failures throw DatabaseError.
[[nodiscard]] std::optional<qint64> localIdOfUid(Connection& connection, const QString& table, const QString& uid);

// Tells the watch streams over `table` that a plain statement wrote it: they
// re-read after the commit. A name that is no table of the schema is a
// programming fault (ArgumentError).
void notifyTableWrite(AppDatabase& db, Connection& connection, const QString& table);

}  // namespace pv
