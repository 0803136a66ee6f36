// The register grid's table model: the lines handed to it in display order,
// each cell formatted only when the view asks for it. A new list is brought
// in by a reset or, when few lines came or went, by removals, one layout
// change for the reorder, insertions and then data changes over runs of
// changed lines, so that the view keeps its place. UI thread only.
#pragma once

#include <QAbstractTableModel>

#include <optional>
#include <unordered_map>
#include <vector>

#include "app/preferences/date_format_preference.h"
#include "database/values/accounts/account_money_style.h"
#include "database/values/register/register_lines.h"
#include "ui/register/grid/register_columns.h"

namespace pv {

// The one cell an open inline editor is editing: a sync leaves it alone.
struct RegisterEditingCell {
  qint64 rowId = 0;
  RegisterField field = RegisterField::payee;
};

// What a sync did, for the grid to keep its place by.
struct RegisterSyncReport {
  std::vector<qint64> added;    // in new-list order
  std::vector<qint64> removed;  // in old-list order
  bool reordered = false;
};

class RegisterGridModel final : public QAbstractTableModel {
 public:
  explicit RegisterGridModel(QObject* parent = nullptr);

  // Every line of `rows` (none: no lines) formatted with these, by a reset.
  void reset(RegisterLines rows, std::optional<MoneyStyle> money, LoftdeskDateFormat dates);
  // Brings the shown lines to `rows` in place. Refused, changing nothing,
  // when more than 30 % of the new count came or went.
  [[nodiscard]] std::optional<RegisterSyncReport> syncTo(RegisterLines rows);

  // The list the shown lines live in.
  [[nodiscard]] const RegisterRowList& rows() const noexcept { return rows_.list(); }
  [[nodiscard]] const RegisterRow& rowAt(int row) const { return *shown_[static_cast<std::size_t>(row)]; }
  // The row showing the line with that id; none when it is not shown.
  [[nodiscard]] std::optional<int> rowOfId(qint64 id) const;
  [[nodiscard]] QString cellText(int row, RegisterField field) const;
  // Deposits minus withdrawals of the grid rows first to last, inclusive.
  [[nodiscard]] Decimal netOfRows(int first, int last) const;
  [[nodiscard]] const std::optional<MoneyStyle>& moneyStyle() const noexcept { return money_; }

  void setEditingCell(std::optional<RegisterEditingCell> cell) { editing_ = cell; }

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void patchChanged(const std::vector<const RegisterRow*>& before);
  void emitRowsChanged(int first, int last);

  RegisterLines rows_;
  // What each grid row shows: a line of rows_, or of the list being
  // replaced while a sync is under way.
  std::vector<const RegisterRow*> shown_;
  std::optional<MoneyStyle> money_;
  LoftdeskDateFormat dates_;
  std::optional<RegisterEditingCell> editing_;
  mutable std::unordered_map<qint64, int> rowById_;
  mutable bool rowByIdStale_ = true;
  mutable std::vector<Decimal> netsBefore_;
  mutable bool netsStale_ = true;
};

}  // namespace pv
