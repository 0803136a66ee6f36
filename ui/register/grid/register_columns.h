// The register grid's sixteen columns in their fixed order, with their
// default sizes, alignment and visibility. Immutable.
#pragma once

#include <QString>
#include <Qt>

#include <optional>
#include <span>

namespace pv {

// In column order; the value is the column's index in the grid.
enum class RegisterField {
  sel,
  id,
  splitInfo,
  tagColor,
  tagInfo,
  num,
  date,
  payee,
  category,
  clip,
  s,
  withdrawal,
  deposit,
  balance,
  comment,
  tags,
};

inline constexpr int kRegisterColumnCount = 16;

enum class RegisterCellDrawing { plain, category, attachment, balance, tags };

struct RegisterColumn {
  RegisterField field;
  const char* name;   // the field's name: "sel", "splitInfo", ...
  const char* title;  // English
  int width;          // 0: the grid's default
  int minimumWidth;   // 0: the grid's default
  Qt::Alignment alignment;
  bool hiddenByDefault;
  bool sortable;
  bool fixedSize;  // neither resized nor given a menu by the user
  RegisterCellDrawing drawing;
  int fitMinWidth;  // its least width when the columns fit the window; 0: keeps its width
  bool userColumn;  // one of the ten the user shows or hides
};

[[nodiscard]] std::span<const RegisterColumn> registerColumns();
[[nodiscard]] const RegisterColumn& registerColumn(RegisterField field);
[[nodiscard]] constexpr int columnIndex(RegisterField field) { return static_cast<int>(field); }
// The field of a column index; none outside the grid.
[[nodiscard]] std::optional<RegisterField> fieldAt(int column);
// The field named `name` ("payee"); none for another name.
[[nodiscard]] std::optional<RegisterField> fieldNamed(const QString& name);

}  // namespace pv
