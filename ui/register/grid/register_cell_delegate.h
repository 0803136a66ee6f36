// Paints every cell of the register grid: the row's background (the current
// row in the activated colour, selected rows tinted), the text in the
// row's text colour (a readable tag colour, bill rows muted and italic),
// and the balance, category, attachment and tags drawings. A cell reads
// only its own row. UI thread only.
#pragma once

#include <QStyledItemDelegate>

#include <array>
#include <map>

#include "ui/register/grid/register_grid_style.h"

class QTableView;

namespace pv {

class RegisterGridModel;

struct RegisterTextLook {
  QColor colour;
  bool italic = false;
};

class RegisterCellDelegate final : public QStyledItemDelegate {
 public:
  RegisterCellDelegate(const RegisterGridModel& model, const QTableView& view, QObject* parent = nullptr);

  void setGridStyle(const RegisterGridStyle& style);
  [[nodiscard]] const RegisterGridStyle& gridStyle() const noexcept { return style_; }

  // How the text of every cell of the row is drawn.
  [[nodiscard]] RegisterTextLook textLook(int row) const;
  // The balance cell's colour: the expense colour below zero, else the
  // row's, muted on a bill row.
  [[nodiscard]] QColor balanceColour(int row) const;
  // The row's background before the selection tint.
  [[nodiscard]] QColor rowBackground(int row) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  [[nodiscard]] QColor muted(const QColor& colour) const;
  [[nodiscard]] QColor baseTextColour(int row) const;
  void paintTags(QPainter& painter, const QRect& area, const QString& tagInfo, const QFont& font) const;

  const RegisterGridModel& model_;
  const QTableView& view_;
  RegisterGridStyle style_;
  std::array<QColor, 3> billBackgrounds_;
  // Muted colours by the text colour and the three backgrounds.
  mutable std::map<std::array<QRgb, 4>, QColor> mutedCache_;
};

}  // namespace pv
