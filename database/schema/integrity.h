// The integrity check of a write and the errors of the table layer: an
// invalid companion is refused before any SQL runs, and a stored value that
// cannot be read fails the row mapping. Plain values; safe to share.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace pv {

struct IntegrityFailure {
  std::string_view field;  // the column's field name (`portfolioId`)
  QString message;
  friend bool operator==(const IntegrityFailure&, const IntegrityFailure&) = default;
};

// The failures of one value set, in column order; passes when empty.
struct IntegrityResult {
  std::vector<IntegrityFailure> failures;

  [[nodiscard]] bool passed() const noexcept { return failures.empty(); }
  // The failure recorded for `field`, or the null QString.
  [[nodiscard]] QString messageFor(std::string_view field) const;
};

inline constexpr const char16_t* kNotNullableMessage =
    u"This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr const char16_t* kRequiredMessage = u"This value was required, but isn't present";

// A write refused by the integrity check. The message names the written
// value by its text form and lists every failure, one per line.
class InvalidDataError : public Error {
 public:
  InvalidDataError(const QString& valueText, IntegrityResult result);
  [[nodiscard]] const IntegrityResult& result() const noexcept { return result_; }

 private:
  IntegrityResult result_;
};

// A result row that cannot become a row record: a NULL in a non-null field,
// a stored text that is not a decimal, a value of the wrong storage class.
// Names the table, the column and the value.
class RowMappingError : public Error {
 public:
  RowMappingError(std::string_view table, std::string_view column, const QString& problem);
};

}  // namespace pv
