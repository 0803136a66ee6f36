// The next date of a schedule whose start date or frequency the user edited:
// the first occurrence of the new series after everything the old series
// already posted or passed over, or a refusal when the new series has none.
// Pure: the stored row and the form's values in, a value out; any thread.
#pragma once

#include <QDate>
#include <QString>

#include <variant>

#include "core/date_format.h"

namespace pv {

class AppLocalizations;
class ComputerClock;
enum class FrequencyType;
struct ScheduledTransaction;

// Start date and frequency as stored: anchorDate and nextDate stay.
struct NextDateUnchanged {
  friend bool operator==(NextDateUnchanged, NextDateUnchanged) = default;
};

struct NextDateComputed {
  QDate nextDate;

  friend bool operator==(const NextDateComputed&, const NextDateComputed&) = default;
};

// No occurrence of the new series falls after `limit`.
struct NextDateRefused {
  bool fromLastPosted = false;  // the limit is the last posted date (also on a tie)
  QDate limit;
  LoftdeskDateFormat dateFormat;  // how the limit is shown

  // "No occurrence of the new schedule falls after the last posted date
  // (03/15/2025)." or "… after the last scheduled occurrence (…).", the
  // limit in the short form of the date format.
  [[nodiscard]] QString reasonIn(const AppLocalizations& l10n) const;

  friend bool operator==(const NextDateRefused&, const NextDateRefused&) = default;
};

using NextDateForEdit = std::variant<NextDateUnchanged, NextDateComputed, NextDateRefused>;

// `stored` is the row as stored now; `newStart` and `newFrequency` are the
// form's. Days are compared as calendar days; `clock` is the calendar in
// which the old series' search window of 800 days is measured. Without
// anything posted or passed over, the new series starts on its start day,
// even one in the past.
[[nodiscard]] NextDateForEdit nextDateForEdit(const LoftdeskDateFormat& dateFormat,
                                              const ScheduledTransaction& stored, QDate newStart,
                                              FrequencyType newFrequency, const ComputerClock& clock);

}  // namespace pv
