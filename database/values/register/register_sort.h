// The register's sort: by which of ten fields and in which direction, and
// its stored form. The sorting of register lines by it is in
// database/access/register/register_sort.h. Any thread.
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pv {

inline constexpr const char* kRegisterSortSetting = "register.sort.v1";

// The fields a register may be sorted by, in column order of the grid's
// user columns.
inline constexpr std::array<const char*, 10> kRegisterSortFields = {
    "date", "payee", "category", "s", "withdrawal", "deposit", "balance", "comment", "num", "tags"};

[[nodiscard]] bool isRegisterSortField(const QString& field);

struct RegisterSort {
  QString field = QStringLiteral("date");
  bool ascending = true;

  // Date ascending: the order the lines come in, nothing to sort.
  [[nodiscard]] bool isChronological() const { return ascending && field == QLatin1String("date"); }
  // "RegisterSort(payee, descending)".
  [[nodiscard]] QString toString() const;
  // {"field":"payee","ascending":false}
  [[nodiscard]] QString toJson() const;
  // None, empty, malformed or foreign text gives date ascending.
  [[nodiscard]] static RegisterSort fromJson(const std::optional<QString>& stored);
  friend bool operator==(const RegisterSort&, const RegisterSort&) = default;
};

}  // namespace pv
