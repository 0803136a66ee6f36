// This computer's calendar: which local date a moment falls on, and when a
// local date begins. In memory a calendar day is a QDate; local-midnight
// moments are computed only where a rule asks for them. Immutable after
// construction and safe to share between threads.
#pragma once

#include <QDate>
#include <QTimeZone>
#include <QtGlobal>

#include <memory>

class QDateTime;

namespace pv {

class ComputerClock {
 public:
  virtual ~ComputerClock();

  // The local date of a moment given as Unix seconds; an invalid QDate when
  // the moment is outside the range the zone rules can express.
  [[nodiscard]] virtual QDate dayOf(qint64 unixSeconds) const = 0;
  // The Unix seconds at which `date` begins locally. See ZoneComputerClock
  // for zones that skip or repeat midnight.
  [[nodiscard]] virtual qint64 midnightSeconds(QDate date) const = 0;
  // The moment at those Unix seconds as a local (not UTC) date-time on this
  // computer's wall clock. By default the C library's local time.
  [[nodiscard]] virtual QDateTime momentAt(qint64 unixSeconds) const;
};

// A ComputerClock over one time zone: the system zone in the application,
// any IANA zone in tests.
//
// midnightSeconds gives the first moment at which the local wall clock reads
// `date` 00:00:00 or later. Where a daylight-saving change skips midnight
// (clocks jump from 23:59:59 to 01:00) that is the end of the gap, the moment
// the date's first local time is shown; where midnight is shown twice it is
// the earlier moment; for a date the zone skipped entirely (a move across the
// date line) it is the moment the next shown date begins.
//
// The zone's offsets from 1900 to 2037 are read once, on first use, into a
// table of spans, so that reading a day or a moment of a row costs a binary
// search instead of a zone query; other years ask the zone.
class ZoneComputerClock final : public ComputerClock {
 public:
  ZoneComputerClock();  // the system zone
  explicit ZoneComputerClock(QTimeZone zone);

  [[nodiscard]] QDate dayOf(qint64 unixSeconds) const override;
  [[nodiscard]] qint64 midnightSeconds(QDate date) const override;
  // A date-time at the zone's offset at that moment: the zone's wall clock,
  // compared by moment; never UTC, also where the offset is zero.
  [[nodiscard]] QDateTime momentAt(qint64 unixSeconds) const override;

  [[nodiscard]] const QTimeZone& zone() const noexcept { return zone_; }

 private:
  class Offsets;

  QTimeZone zone_;
  std::shared_ptr<const Offsets> offsets_;  // shared by copies
};

// The local date, on `clock`, of `moment` (its own time zone is honoured;
// milliseconds before a whole second belong to that earlier second).
[[nodiscard]] QDate localDay(const QDateTime& moment, const ComputerClock& clock);

}  // namespace pv
