// A calendar day in four bytes where a QDate takes eight: for records held
// by the million. Holds the Julian day number; a day beyond 32 bits (more
// than five million years away) saturates, and the smallest value stands for
// no day. Converts to and from QDate and compares as QDate does.
#pragma once

#include <QDate>

#include <compare>
#include <cstdint>
#include <limits>

namespace pv {

class CompactDate {
 public:
  constexpr CompactDate() noexcept = default;  // no day
  constexpr CompactDate(QDate day) noexcept : jd_(narrow(day)) {}  // NOLINT(google-explicit-constructor)

  constexpr operator QDate() const noexcept { return toDate(); }  // NOLINT(google-explicit-constructor)
  [[nodiscard]] constexpr QDate toDate() const noexcept {
    return jd_ == kNone ? QDate() : QDate::fromJulianDay(jd_);
  }
  [[nodiscard]] constexpr bool isValid() const noexcept { return jd_ != kNone; }
  [[nodiscard]] constexpr qint64 toJulianDay() const noexcept { return toDate().toJulianDay(); }
  [[nodiscard]] int year() const { return toDate().year(); }
  [[nodiscard]] int month() const { return toDate().month(); }
  [[nodiscard]] int day() const { return toDate().day(); }
  [[nodiscard]] qint64 daysTo(QDate other) const { return toDate().daysTo(other); }

  friend constexpr bool operator==(CompactDate a, CompactDate b) noexcept = default;
  friend constexpr std::strong_ordering operator<=>(CompactDate a, CompactDate b) noexcept = default;
  friend constexpr bool operator==(CompactDate a, QDate b) noexcept { return a.toDate() == b; }
  friend constexpr std::strong_ordering operator<=>(CompactDate a, QDate b) noexcept {
    return a.toDate().toJulianDay() <=> b.toJulianDay();
  }

 private:
  static constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();

  [[nodiscard]] static constexpr std::int32_t narrow(QDate day) noexcept {
    if (!day.isValid()) return kNone;
    const qint64 jd = day.toJulianDay();
    if (jd > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (jd <= kNone) return kNone + 1;
    return static_cast<std::int32_t>(jd);
  }

  std::int32_t jd_ = kNone;
};

}  // namespace pv
