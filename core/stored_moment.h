// A moment as the ledger's rows hold it: whole Unix seconds. Row records keep
// their moments in this form (eight bytes, nothing allocated); a QDateTime is
// made only where a moment is shown or read on a wall clock.
#pragma once

#include <QtGlobal>

#include <compare>
#include <cstddef>
#include <functional>
#include <limits>

class QDateTime;

namespace pv {

class ComputerClock;

class StoredMoment {
 public:
  constexpr StoredMoment() noexcept = default;  // the epoch
  constexpr explicit StoredMoment(qint64 unixSeconds) noexcept : seconds_(unixSeconds) {}
  // The whole second of a valid moment (milliseconds before it are dropped,
  // toward zero: 1.5 s before the epoch is -1). Throws ArgumentError for an
  // invalid QDateTime, which is no moment.
  explicit StoredMoment(const QDateTime& moment);

  // The seconds whose milliseconds fit 64 bits: those a date-time can hold.
  static constexpr qint64 kMaxSeconds = std::numeric_limits<qint64>::max() / 1000;
  [[nodiscard]] static constexpr bool holds(qint64 unixSeconds) noexcept {
    return unixSeconds >= -kMaxSeconds && unixSeconds <= kMaxSeconds;
  }

  [[nodiscard]] constexpr qint64 seconds() const noexcept { return seconds_; }
  // Of a moment that holds() allows.
  [[nodiscard]] constexpr qint64 millis() const noexcept { return seconds_ * 1000; }
  // The moment on this computer's local wall clock (the C library's rules).
  [[nodiscard]] QDateTime toDateTime() const;
  // The moment on `clock`'s wall clock (ComputerClock::momentAt).
  [[nodiscard]] QDateTime toDateTime(const ComputerClock& clock) const;

  friend constexpr bool operator==(StoredMoment, StoredMoment) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(StoredMoment, StoredMoment) noexcept = default;

 private:
  qint64 seconds_ = 0;
};

}  // namespace pv

template <>
struct std::hash<pv::StoredMoment> {
  std::size_t operator()(pv::StoredMoment value) const noexcept { return std::hash<qint64>{}(value.seconds()); }
};
