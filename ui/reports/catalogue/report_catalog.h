// The report catalogue at the left of a wide reports page and the report
// picker on top of a narrow one: the favourite reports and every report
// kind. Both draw the selected kind and the favourites from the state and
// write the kind chosen; they keep nothing of their own but the values last
// told, since a value may tell its listeners while it is being made, when
// reading it again is refused. UI thread.
#pragma once

#include <QScrollArea>
#include <QWidget>

#include <memory>

#include "reports/criteria/report_kind.h"

class QComboBox;
class QToolButton;
class QVBoxLayout;

namespace pv {

class FavoriteReportList;
class StateContainer;

// Object names: "report-catalog"; "report-catalog-favorites-heading",
// "report-catalog-favorite" (one per favourite, in order),
// "report-catalog-organize"; per group "report-catalog-group" and per kind
// "report-catalog-kind-" + the kind's stored name.
class ReportCatalog final : public QScrollArea {
 public:
  static constexpr int kWidth = 240;
  explicit ReportCatalog(StateContainer& container, QWidget* parent = nullptr);

 private:
  void rebuild();

  StateContainer& container_;
  QWidget* column_;
  std::shared_ptr<const FavoriteReportList> favorites_;  // null while none
  ReportKind selected_ = ReportKind::category;
};

// Object names "report-picker" (the kinds), "report-picker-favorites" (the
// star's menu: a heading, the favourites, "Organize..." with the data
// "favorites-organize").
class ReportPicker final : public QWidget {
 public:
  explicit ReportPicker(StateContainer& container, QWidget* parent = nullptr);

 private:
  void rebuildFavorites();

  StateContainer& container_;
  QComboBox* kinds_;
  QToolButton* favoritesButton_;
  std::shared_ptr<const FavoriteReportList> favorites_;  // null while none
};

}  // namespace pv
