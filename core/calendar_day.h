// Calendar days and their stored form. A calendar day is a QDate in memory
// and, in the document, the Unix seconds of 10:00 UTC on that date (the
// canonical stored form). Older stored forms (a writer's local midnight, a
// full moment) are read back to the date the writer meant. Pure functions of
// their arguments and the given clock; safe on any thread.
#pragma once

#include <QDate>
#include <QtGlobal>

class QString;

namespace pv {

class ComputerClock;

// How a stored value's date was found; declared order is part of the contract.
enum class StoredDayKind {
  canonical,           // 10:00 UTC
  midnight,            // a local midnight in a real zone; the zone tells the date
  tiedByThisComputer,  // this computer's own local midnight settled the date
  notTold,             // on a quarter hour but no clear midnight: a best guess
  moment,              // not on a quarter hour: a moment, read in this computer's zone
};

// How to read a value at 11:00 UTC, which is local midnight both at UTC-11:00
// (date D) and at UTC+13:00 (date D+1).
enum class ElevenDecision { undecided, east, west };

// The reading of one stored value. The fields are those of the date (an
// invalid date, all zero, for values too far out for any calendar).
struct StoredDay {
  int year = 0;
  int month = 0;
  int day = 0;
  StoredDayKind kind = StoredDayKind::canonical;

  // The calendar day meant (in memory a calendar day is the date itself).
  [[nodiscard]] QDate localMidnight() const { return QDate(year, month, day); }
  // "2024-03-07 (canonical)", for diagnostics.
  [[nodiscard]] QString toString() const;

  friend bool operator==(const StoredDay&, const StoredDay&) = default;
};

struct MeantDayOptions {
  ElevenDecision eleven = ElevenDecision::undecided;
  // Let this computer's zone settle ties and best guesses.
  bool useThisComputersZone = false;
  // Let a 10:00 UTC value that is also this computer's local midnight of D+1
  // (a computer at UTC+14:00) read as D+1.
  bool settleTenOClockByThisComputer = false;
};

// Seconds after UTC midnight of a stored value: 0 to 86,399, also for values
// before 1970.
[[nodiscard]] constexpr qint64 storedTimeOfDay(qint64 stored) { return ((stored % 86400) + 86400) % 86400; }
// The time of day of the canonical stored form, 10:00 UTC.
inline constexpr qint64 kCanonicalTimeOfDay = 36000;
// The stored seconds of years 1 to 9999, the span every day reader takes.
inline constexpr qint64 kFirstStoredDaySecond = -62135596800;
inline constexpr qint64 kLastStoredDaySecond = 253402300799;

// Unix seconds of year-month-day 10:00:00 UTC. Out-of-range months and days
// roll over (month 13 is January of the next year, day 0 the last day of the
// month before). Years are astronomical: 0 is 1 BC.
[[nodiscard]] qint64 storedSecondsOfCalendarDay(int year, int month, int day);
// The same for a valid date; its own calendar numbering is used.
[[nodiscard]] qint64 storedSecondsOfCalendarDay(QDate date);

// The calendar day a stored value means: for 10:00 UTC its UTC date,
// otherwise meantDayOfStored with the default options.
[[nodiscard]] QDate calendarDayOfStoredSeconds(qint64 stored, const ComputerClock& clock);

// Reads any stored form back to the date its writer meant, and how sure that
// reading is.
[[nodiscard]] StoredDay meantDayOfStored(qint64 stored, const ComputerClock& clock,
                                         const MeantDayOptions& options = {});

}  // namespace pv
