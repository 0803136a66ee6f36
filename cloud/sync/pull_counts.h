// What one pull did, and the one-line texts of a manual sync made from it:
// the records handed to row application and those that wrote a row, the
// records sealed with a key version this device does not hold, the records
// whose decryption failed authentication, and the parked records by what
// they wait for. Values; any thread.
#pragma once

#include <QString>

#include <optional>
#include <set>

#include "database/stamps/sync_queue.h"

namespace pv {

struct PullCounts {
  qint64 fetched = 0;
  qint64 applied = 0;
  qint64 needsNewerKeyVersion = 0;
  std::set<qint64> missingKeyVersions{};
  std::set<QString> junkRecordUids{};
  qint64 parkedLongWaiting = 0;
  qint64 parkedOther = 0;
  qint64 parkedGone = 0;

  // The three parked counts of the parking store's summary.
  void takeParked(const ParkedSummary& summary);

  // "PullCounts(fetched: 3, applied: 2, needsNewerKeyVersion: 1,
  // missingKeyVersions: {4})".
  [[nodiscard]] QString toString() const;

  // The first four fields only.
  friend bool operator==(const PullCounts& a, const PullCounts& b) {
    return a.fetched == b.fetched && a.applied == b.applied && a.needsNewerKeyVersion == b.needsNewerKeyVersion &&
           a.missingKeyVersions == b.missingKeyVersions;
  }
};

// The parked parts that apply, joined with "; "; none when none does.
[[nodiscard]] std::optional<QString> pullParkedStatusText(const PullCounts& counts);

// "Pushed 2, pulled 5, wrote 4, 1 waiting on a newer key." and the parked
// text after it.
[[nodiscard]] QString syncResultLine(const PullCounts& counts, qint64 pushed);

}  // namespace pv
