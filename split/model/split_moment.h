// A moment of the shared-expense ledger: whole microseconds since the Unix
// epoch, in UTC. Stored records carry microseconds, which QDateTime cannot
// hold, so that a record read and written again keeps its moment exactly.
// A value type.
#pragma once

#include <QtGlobal>

#include <compare>

class QDateTime;

namespace pv {

class SplitMoment {
 public:
  // 100,000,000 days either side of the epoch: the range of the moments that
  // other devices write.
  static constexpr qint64 kMaxMicros = 8'640'000'000'000'000'000;

  constexpr SplitMoment() noexcept = default;  // the epoch
  // Of a count within kMaxMicros.
  constexpr explicit SplitMoment(qint64 micros) noexcept : micros_(micros) {}
  // The moment of a valid date-time, to its millisecond.
  [[nodiscard]] static SplitMoment fromDateTime(const QDateTime& moment);
  // The present moment, to the millisecond this computer's clock gives.
  [[nodiscard]] static SplitMoment now();
  [[nodiscard]] static constexpr bool holds(qint64 micros) noexcept {
    return micros >= -kMaxMicros && micros <= kMaxMicros;
  }

  [[nodiscard]] constexpr qint64 micros() const noexcept { return micros_; }

  friend constexpr bool operator==(SplitMoment, SplitMoment) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(SplitMoment, SplitMoment) noexcept = default;

 private:
  qint64 micros_ = 0;
};

}  // namespace pv
