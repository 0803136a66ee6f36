// The evidence, gathered across pulls, that a time of day on the quarter
// hour is a writer's local midnight rather than a moment: for each such
// time not yet trusted, the hashed keys of the incoming day values seen on
// it, and the number of incoming values seen off the quarter-hour grid.
// Kept in the document setting "dates.tally". Values on any thread; load
// and save on the worker inside the caller's transaction.
#pragma once

#include <QString>

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace pv {

class AppDatabase;
class TransactionContext;

class IncomingTally {
 public:
  // Hashes kept per time of day; further values on it are not added.
  static constexpr std::size_t maxWitnesses = 4096;

  // An unreadable setting gives an empty tally.
  [[nodiscard]] static IncomingTally load(AppDatabase& db, TransactionContext& tx);
  // Deletes the setting when the tally is empty.
  void save(AppDatabase& db, TransactionContext& tx) const;

  // {"n": n, "t": {time of day: [hashes, ascending]}}; none when empty.
  [[nodiscard]] std::optional<QString> toText() const;
  // n when it is a non-negative integer; each entry of "t" whose key reads
  // as an integer and whose value is a list, with the list's texts (at most
  // maxWitnesses of them). Anything unreadable gives an empty tally.
  [[nodiscard]] static IncomingTally parse(const std::optional<QString>& text);

  // 32-bit FNV-1a over the key's UTF-16 code units, as 8 lower-case
  // hexadecimal digits.
  [[nodiscard]] static std::string hashOf(const QString& key);

  // Whether the key's hash was newly added to the mark's witnesses.
  bool witness(qint64 mark, const QString& key);
  // Drops the key's hash, and the mark once it has no witnesses left.
  void unwitness(qint64 mark, const QString& key);
  void addOffGrid() { ++n_; }
  void removeOffGrid() { n_ = n_ > 0 ? n_ - 1 : 0; }
  void forget(qint64 mark) { marks_.erase(mark); }

  [[nodiscard]] qint64 offGrid() const noexcept { return n_; }
  [[nodiscard]] const std::map<qint64, std::set<std::string>>& marks() const noexcept { return marks_; }
  [[nodiscard]] bool isEmpty() const noexcept { return n_ == 0 && marks_.empty(); }

  friend bool operator==(const IncomingTally&, const IncomingTally&) = default;

 private:
  qint64 n_ = 0;
  std::map<qint64, std::set<std::string>> marks_;
};

}  // namespace pv
