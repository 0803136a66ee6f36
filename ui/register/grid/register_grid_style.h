// The register grid's colours and texts from the theme, and the two
// readability rules of its cell text: a tag colour only where it can be
// read, and muted bill text that stays readable. Pure; any thread.
#pragma once

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

#include "ui/foundation/design/design_system.h"

namespace pv {

struct AppTheme;

struct RegisterGridStyle {
  QColor background;         // also the row colour and a cell's colour while edited
  QColor rowColour;
  QColor activatedColour;    // the current row: primary at 8 % over surface, opaque
  QColor checkedColour;      // selected rows: primary at 8 %
  QColor readOnlyBackground;
  QColor iconColour;
  QColor disabledIconColour;
  QColor menuBackground;
  QColor outerBorder;
  QColor cellBorder;
  QColor currentCellBorderFocused;
  QColor currentCellBorderUnfocused;
  QColor sortIconColour;
  QColor headerTextColour;   // size 14, weight 600
  QColor cellTextColour;     // size 14
  FinanceColors finance;     // negative balances in the expense colour
  static constexpr int kTextPixelSize = 14;
  static constexpr int kHeaderWeight = 600;
  static constexpr int kRowHeight = 45;
  static constexpr int kRowPitch = 46;  // the row and its one-pixel border
  static constexpr int kSortIconSize = 18;
};

[[nodiscard]] RegisterGridStyle registerGridStyle(const AppTheme& theme);

// The texts of the grid's own column menu, dialogs and pickers: English
// whatever the language.
struct RegisterGridTexts {
  QString unfreeze, freezeToStart, freezeToEnd, autoFit, hideColumn, setColumns, columnTitle;
  QString setFilter, resetFilter, filterColumn, filterType, filterValue, allColumns;
  std::vector<QString> filterOperators;
  std::vector<QString> weekdaysFromSunday;
  QString hour, minute, loading;
};

[[nodiscard]] const RegisterGridTexts& registerGridLocaleText();

inline constexpr quint32 kNoTagColour = 0xFF888888u;

// The tag colour (ARGB) as text colour when its contrast against both the
// current-row and the row colour is at least 3.0; none for no colour and
// for the default grey.
[[nodiscard]] std::optional<QColor> readableTagTextColor(std::optional<quint32> argb, const QColor& activated,
                                                         const QColor& rowColour);

// `colour` pulled toward the first background as far as a contrast of 4.5
// against every background allows (at most 40 %); an unreadable colour is
// pushed toward black or white instead. `backgrounds` must not be empty.
[[nodiscard]] QColor mutedKeepingContrast(const QColor& colour, std::span<const QColor> backgrounds);

// `top` painted over the opaque `bottom`.
[[nodiscard]] QColor composited(const QColor& top, const QColor& bottom);

}  // namespace pv
