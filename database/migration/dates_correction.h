// The dates correction at open: documents written by older versions hold
// calendar days as a writer's local midnight or as a full moment; the
// correction rewrites every such value, once, to the canonical form (10:00
// UTC of the date its writer meant) inside one transaction, after a backup.
// The rewrite is a repair, not an edit: plain statements, no stamps, no
// change notices. Only integer values between year 1 and year 9999 take
// part; text, real and NULL values and values out of range are never read
// nor changed.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QFuture>
#include <QString>

#include <optional>
#include <set>
#include <vector>

#include "core/calendar_day.h"
#include "database/dates_correction_result.h"

namespace pv {

class AppDatabase;
class Connection;
class TransactionContext;

// The cumulative account of the runs that changed something, kept as JSON
// in the setting "dates.correction".
struct DatesCorrectionMarker {
  ElevenDecision eleven = ElevenDecision::undecided;
  qint64 rows = 0;          // values rewritten
  qint64 notTold = 0;       // rewritten values read as best guesses
  qint64 shownChanged = 0;  // rewritten values whose date differs from the one this computer showed
  qint64 dropped = 0;       // duplicate rows removed after rewriting
  qint64 runs = 0;          // runs that rewrote at least one value
  QString at;               // the last such run, ISO 8601 in UTC
  bool zone = false;        // whether the first run could use this computer's zone
  std::vector<qint64> trusted;  // corroborated times of day of the first run, ascending
  qint64 nowKept = 0;           // counted transactions read as moments

  // None for missing, empty or malformed text, for text that is not a JSON
  // object and for a count that is present but not a number.
  [[nodiscard]] static std::optional<DatesCorrectionMarker> parse(const std::optional<QString>& text);
  // Keys in the order "v", "eleven", "rows", "notTold", "shownChanged",
  // "dropped", "runs", "at", "zone", "trusted", "nowKept".
  [[nodiscard]] nlohmann::ordered_json toJson() const;

  friend bool operator==(const DatesCorrectionMarker&, const DatesCorrectionMarker&) = default;
};

// "undecided", "east", "west".
[[nodiscard]] QString elevenDecisionName(ElevenDecision decision);

// One run of the correction over one database.
class DatesCorrection {
 public:
  // `backup` may be empty: values that need correcting then stay as they are.
  DatesCorrection(AppDatabase& database, DatesBackupAction backup);

  // A task of `database` (worker thread): the decision, the backup and the
  // correcting transaction. Never throws; an error gives `failed` with
  // failure() naming the stage ("count: ", "backup: ", "correct: ") and the
  // error's type, and nothing of the transaction remains.
  [[nodiscard]] DatesCorrectionResult run(Connection& connection);
  // The failure text of the last run; none unless it failed.
  [[nodiscard]] const std::optional<QString>& failure() const noexcept { return failure_; }

  [[nodiscard]] static bool neverConnectedToSync(Connection& connection);
  // The larger of 5 and ceil(8 n / 86400): eight times the number of values
  // expected by chance at one second of the day among n values.
  [[nodiscard]] static qint64 corroborationThreshold(qint64 n);

 private:
  struct Candidate;
  struct Change;

  [[nodiscard]] static std::vector<Candidate> collectCandidates(Connection& connection,
                                                                const std::set<qint64>& feedAccounts);
  [[nodiscard]] std::vector<Candidate> tenOClockToSettle(Connection& connection, bool stopAtFirst) const;
  [[nodiscard]] static std::vector<qint64> corroboratedTimes(const std::vector<Candidate>& candidates);
  void correctInTransaction(TransactionContext& tx);
  void recordReadings(Connection& connection, const std::vector<Change>& changes) const;
  [[nodiscard]] qint64 dedupePrices(Connection& connection, const std::vector<Change>& changes) const;
  [[nodiscard]] static qint64 dedupeBudgetMonths(Connection& connection);

  AppDatabase& database_;
  DatesBackupAction backup_;
  std::optional<QString> failure_;
};

// Runs the correction unless one is running on this database, in which case
// that run's result is shared; records the result and failure text on the
// database (datesCorrection().lastResult()) before the future finishes. `closed`
// when the database is closed before or while the run starts; a document
// that fails to open fails the future with that error. Not for use inside
// an open transaction: the correction must be able to roll back on its own. The
// future finishes on the document's worker (on the caller when closed).
[[nodiscard]] QFuture<DatesCorrectionResult> correctDatesAtOpen(AppDatabase& database);

// Worker thread: true when no setting begins with "sync." and the tables
// sync_pending_apply and pending_changes are empty.
[[nodiscard]] bool documentNeverConnectedToSync(Connection& connection);
// Worker thread: the integer values of the JSON object in
// "bankfeed.simplefin.accountMap"; empty when the setting is missing or
// malformed, or on any error.
[[nodiscard]] std::set<qint64> simpleFinAccountIds(AppDatabase& database, Connection& connection);
// The numbers of a JSON list, truncated; other elements are skipped. Empty
// for none, empty or malformed text and anything but a list.
[[nodiscard]] std::set<qint64> parseTrustedTimes(const std::optional<QString>& text);

}  // namespace pv
