// The account form's own group list: add, rename, delete and pick account
// groups without leaving the form. Shown with open(); UI thread only.
#pragma once

#include <QDialog>
#include <QtGlobal>

#include <functional>

#include "app/state/state_fwd.h"

class QLineEdit;
class QVBoxLayout;

namespace pv {

class ManageGroupsDialog final : public QDialog {
 public:
  // `onPick` hears a newly added group's id and a picked group's id.
  // `container` outlives the dialog.
  ManageGroupsDialog(StateContainer& container, std::function<void(qint64)> onPick, QWidget* parent = nullptr);
  ~ManageGroupsDialog() override;

 private:
  void showGroups();
  void add();

  StateContainer& container_;
  std::function<void(qint64)> onPick_;
  QWidget* list_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  QLineEdit* name_;
};

}  // namespace pv
