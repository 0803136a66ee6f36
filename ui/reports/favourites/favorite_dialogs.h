// The dialogs that keep favourite reports: add the report on screen under a
// name, rename one, and organize the list (view, rename, delete). Every
// change goes through the favourites' controller. A save under way makes a
// second submit do nothing, and a result that arrives after its dialog has
// closed is dropped. UI thread.
#pragma once

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace pv {

class StateContainer;

// Where a failed save goes once the dialog has cleared its busy flag.
using FavoriteFailure = std::function<void(std::exception_ptr)>;

// Object names "favorite-add-dialog", "favorite-name-field",
// "favorite-name-error", "favorite-name-choices", "favorite-cancel",
// "favorite-ok".
class AddFavoriteDialog final : public QDialog {
 public:
  AddFavoriteDialog(StateContainer& container, FavoriteFailure failure, QWidget* parent = nullptr);
  void submit();
  [[nodiscard]] bool busy() const noexcept { return busy_; }

 private:
  void finish(const std::optional<int>& outcome, const std::exception_ptr& error);
  void showError(const QString& text);

  StateContainer& container_;
  FavoriteFailure failure_;
  QLineEdit* field_;
  QLabel* error_;
  QToolButton* choices_;
  bool busy_ = false;
};

// Object names "favorite-rename-dialog", "favorite-rename-field",
// "favorite-rename-error", "favorite-rename-cancel", "favorite-rename-ok".
class RenameFavoriteDialog final : public QDialog {
 public:
  RenameFavoriteDialog(StateContainer& container, QString name, FavoriteFailure failure, QWidget* parent = nullptr);
  void submit();
  [[nodiscard]] bool busy() const noexcept { return busy_; }
  // The trimmed name once the dialog closed after a submit.
  [[nodiscard]] const std::optional<QString>& renamedTo() const noexcept { return renamedTo_; }

 private:
  void finish(const std::optional<int>& outcome, const std::exception_ptr& error);

  StateContainer& container_;
  QString name_;
  FavoriteFailure failure_;
  QLineEdit* field_;
  QLabel* error_;
  bool busy_ = false;
  std::optional<QString> renamedTo_;
};

// Object names "favorite-organize-dialog", "favorites-list", "favorites-view",
// "favorites-rename", "favorites-delete", "favorites-close".
class OrganizeFavoritesDialog final : public QDialog {
 public:
  OrganizeFavoritesDialog(StateContainer& container, FavoriteFailure failure, QWidget* parent = nullptr);
  // The name the dialog has selected, by its rule: the remembered one while
  // it is a favourite, else the first, else none.
  [[nodiscard]] std::optional<QString> selected() const;

 private:
  void redraw();
  void view();
  void rename();
  void remove();

  StateContainer& container_;
  FavoriteFailure failure_;
  std::optional<QString> remembered_;
  QStringList names_;
  QListWidget* list_;
  QPushButton* view_;
  QPushButton* rename_;
  QPushButton* delete_;
};

// "There already is an existing report with the same name. Overwrite it?":
// true only for "Yes" ("favorite-overwrite-yes"; "favorite-overwrite-no").
[[nodiscard]] bool askOverwrite(QWidget* context);

// Modal over `context`; each returns when its dialog closes.
void showAddFavoriteDialog(QWidget* context, StateContainer& container, FavoriteFailure failure = {});
void showOrganizeFavoritesDialog(QWidget* context, StateContainer& container, FavoriteFailure failure = {});
// The new name, or none when cancelled.
[[nodiscard]] std::optional<QString> showRenameFavoriteDialog(QWidget* context, StateContainer& container,
                                                              const QString& name, FavoriteFailure failure = {});

}  // namespace pv
