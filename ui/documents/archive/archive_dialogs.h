// The archive command's dialogs: the choice of the cut-off day and of
// removing the archived transactions, and the confirmations of a removal
// and of replacing an existing file. Each opens window-modal over its
// context and answers through a future, finished on the application's
// thread once it closes. UI thread.
#pragma once

#include <QDate>
#include <QDialog>
#include <QFuture>
#include <QString>

#include <optional>

#include "documents/archive/archive_flow.h"

class QCheckBox;
class QPushButton;
class QWidget;

namespace pv {

class StateContainer;

// "Archive": the cut-off day (today at first) on a date button that opens
// the application's date picker, and the removal checkbox (clear at first).
// OK closes it with the choice; Cancel and every other way out with none.
class ArchiveDialog final : public QDialog {
 public:
  ArchiveDialog(StateContainer& container, QWidget* parent = nullptr);

  [[nodiscard]] QDate date() const noexcept { return date_; }
  // Set once OK was pressed.
  [[nodiscard]] const std::optional<ArchiveChoice>& choice() const noexcept { return choice_; }

  // Opens the dialog over `context`; its choice once it closes.
  [[nodiscard]] static QFuture<std::optional<ArchiveChoice>> ask(QWidget* context, StateContainer& container);

 private:
  void pickDate();
  void showDate();

  StateContainer& container_;
  QDate date_;
  std::optional<ArchiveChoice> choice_;
  QPushButton* dateButton_;
  QCheckBox* remove_;
};

// "Remove the archived transactions?" with the plan's count; yes only for OK.
[[nodiscard]] QFuture<bool> confirmArchiveRemoval(QWidget* context, StateContainer& container,
                                                  const ArchivePlan& plan);
// "A file named … already exists. Replace it?"; yes only for OK.
[[nodiscard]] QFuture<bool> confirmArchiveReplace(QWidget* context, StateContainer& container, const QString& path);

}  // namespace pv
