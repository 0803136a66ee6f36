// The dialog in which the user reorders and hides the home dashboard's
// cards. Every change goes to the home layout at once and is saved at once;
// there is no cancel. Object names: the dialog "customize-home"; per card
// the row "customize-home-<card>" with "customize-home-<card>-visible" (its
// check box), "-up", "-down" and "-handle" (the only part a row is dragged
// by); "customize-home-reset" and "customize-home-close". UI thread only.
#pragma once

#include <QDialog>

#include <optional>

class QVBoxLayout;
class QPushButton;

namespace pv {

class StateContainer;
struct HomeLayout;

// Where a row dragged from `oldIndex` ends when dropped before the row at
// `insertBefore` (the row count for after the last): its index once moved,
// or none when it lands where it was.
[[nodiscard]] std::optional<int> homeDropIndex(int oldIndex, int insertBefore);

class CustomizeHomeDialog final : public QDialog {
 public:
  // `container` must outlive the dialog.
  explicit CustomizeHomeDialog(StateContainer& container, QWidget* parent = nullptr);

 private:
  class RowList;
  void showLayout(const HomeLayout& layout);

  StateContainer& container_;
  RowList* rows_ = nullptr;
  QPushButton* reset_ = nullptr;
};

// Opens the dialog as a modal one; returns when it closes.
void showCustomizeHomeDialog(StateContainer& container, QWidget* parent);

}  // namespace pv
