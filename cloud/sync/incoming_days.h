// The calendar days of incoming rows. Other devices, and earlier versions,
// stored days as a writer's local midnight or as a full moment; for every
// day column of an incoming row this decides which day the writer meant,
// writes its canonical form and remembers the value as it arrived. A value
// on a quarter hour that may be a midnight somewhere is written as this
// computer's day of the moment, provisionally, and settled once enough
// incoming values share its time of day to prove it a midnight mark.
// Transactions posted from mileage trips always keep this computer's day.
//
// One object per pull. Worker thread only: every call that takes the
// database runs inside the pull's transaction, whose rollback undoes the
// tally, the readings and the counters with the rows.
#pragma once

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "cloud/sync/incoming_tally.h"
#include "core/calendar_day.h"
#include "core/json_text.h"
#include "database/schema/day_columns.h"

namespace pv {

class AppDatabase;
class ComputerClock;
class ReadingsStore;
class TransactionContext;

// One day column that normalise rewrote.
struct NormalisedColumn {
  QString column;
  StoredDayKind kind = StoredDayKind::canonical;  // of the decided day
  bool provisional = false;
  qint64 raw = 0;      // the value as it arrived
  qint64 seconds = 0;  // the canonical seconds written

  friend bool operator==(const NormalisedColumn&, const NormalisedColumn&) = default;
};

class IncomingDays {
 public:
  // `clock` must outlive the object.
  IncomingDays(const ComputerClock& clock, ElevenDecision eleven, std::set<qint64> trusted,
               std::set<qint64> feedAccounts = {}, std::unique_ptr<ReadingsStore> readings = nullptr,
               IncomingTally tally = {});
  ~IncomingDays();
  IncomingDays(IncomingDays&&) noexcept;
  IncomingDays& operator=(IncomingDays&&) = delete;

  // The decision and trusted times of the local dates correction's marker
  // and of "dates.trusted", the SimpleFIN accounts, a readings store of the
  // pull's connection and the tally; on the database's clock unless one is
  // given (which must outlive the object).
  [[nodiscard]] static IncomingDays load(AppDatabase& db, TransactionContext& tx);
  [[nodiscard]] static IncomingDays load(AppDatabase& db, TransactionContext& tx, const ComputerClock& clock);

  // `east` when undecided and 12:00 UTC is trusted; otherwise the decision.
  [[nodiscard]] static ElevenDecision elevenFor(ElevenDecision decision, const std::set<qint64>& trusted);
  [[nodiscard]] static std::vector<QString> columnsOf(const QString& table);

  [[nodiscard]] DaySource sourceOfTransaction(const OrderedJson& row) const;
  // Rewrites each day column of `row` holding an integer of years 1 to 9999
  // off 10:00 UTC to the canonical seconds of the day decided, and returns
  // what it did, in column order. Other values stay as they are.
  [[nodiscard]] std::vector<NormalisedColumn> normalise(const QString& table, OrderedJson& row,
                                                        DaySource source) const;
  [[nodiscard]] StoredDay dayOf(qint64 seconds) const;

  // Records what an applied write did: the tally, the readings, the
  // pending provisional days, the now-kept count and the trip candidates.
  // `changed` names the columns whose stored value the write changed.
  void wrote(const QString& table, const QString& uid, const std::vector<NormalisedColumn>& columns,
             const std::set<QString>& changed, DaySource source);

  // The end of a pull: settles trip-posted transactions, trusts the marks
  // whose witnesses reach the threshold and settles their provisional days,
  // updates the counters, saves the tally and flushes the readings. The
  // per-pull state is cleared whether it succeeds or throws; errors pass on.
  void finish(AppDatabase& db, TransactionContext& tx);

  // For the push: each day column of the outgoing row that still holds the
  // written value of its reading goes out as the reading's raw value; a
  // reading whose written value no longer matches is removed.
  static void sendDaysAsTheyArrived(AppDatabase& db, TransactionContext& tx, const QString& table,
                                    const QString& uid, OrderedJson& row);

  [[nodiscard]] ElevenDecision eleven() const noexcept { return eleven_; }
  [[nodiscard]] const std::set<qint64>& trusted() const noexcept { return trusted_; }
  [[nodiscard]] const IncomingTally& tally() const noexcept { return tally_; }

 private:
  // A day written provisionally during this pull.
  struct Pending {
    QString column;
    bool counted = false;
    bool isNew = false;        // the write changed the column
    qint64 provisional = 0;    // the seconds written
    qint64 raw = 0;
    QString table;
    QString uid;
  };
  // A transaction's day that a trip may have posted.
  struct TripCandidate {
    QString column;
    bool counted = false;
    bool nowKept = false;
    qint64 raw = 0;
    qint64 written = 0;
  };
  struct Classified;
  struct Settling;

  [[nodiscard]] Classified classify(qint64 seconds) const;
  void settleTripPosted(AppDatabase& db, TransactionContext& tx);
  void finishPull(AppDatabase& db, TransactionContext& tx);
  void clearPullState();

  const ComputerClock& clock_;
  ElevenDecision eleven_;
  std::set<qint64> trusted_;
  std::set<qint64> feedAccounts_;
  std::unique_ptr<ReadingsStore> readings_;
  IncomingTally tally_;

  // Per pull.
  std::map<QString, Pending> pending_;  // by table|uid|column
  qint64 nowKeptPending_ = 0;
  std::map<QString, std::vector<TripCandidate>> tripCandidates_;  // by transaction uid
};

}  // namespace pv
