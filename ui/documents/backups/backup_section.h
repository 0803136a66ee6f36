// The backups block of the document settings: the line of the last backup,
// "Back up now", and "Restore…" with the list of backups and a confirmation.
// While a backup or a restore runs both buttons are off and a progress bar
// shows. A backup that wrote nothing says so under the buttons until the
// next one is asked for; a failed restore shows a failure bar in the nearest
// message area. UI thread only; the actions' futures may finish on any
// thread.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "documents/backups/document_backups.h"

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace pv {

class InlineFailure;
class StateContainer;

// What the block asks of the document manager.
struct BackupSectionActions {
  std::function<QFuture<std::optional<QString>>()> backUpNow;
  std::function<QFuture<void>(const QString& backupPath)> restore;
};

// The document manager's manual backup and restore from a backup.
[[nodiscard]] BackupSectionActions documentManagerBackupActions(StateContainer& container);

// The list to choose a backup from, newest first; a click on a row closes
// the dialog with that backup.
class RestoreBackupDialog final : public QDialog {
 public:
  RestoreBackupDialog(StateContainer& container, std::vector<BackupEntry> backups, QWidget* parent = nullptr);
  [[nodiscard]] const std::optional<BackupEntry>& choice() const noexcept { return choice_; }

 private:
  std::vector<BackupEntry> backups_;
  std::optional<BackupEntry> choice_;
};

class BackupSection final : public QWidget {
 public:
  // Reads the backups, the catalogue, the date format, the number marks and
  // the backups' clock from `container`, which must outlive the block.
  BackupSection(StateContainer& container, BackupSectionActions actions, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }

 private:
  void show(std::vector<BackupEntry> backups);
  void backUpNow();
  void restore();
  void confirm(const BackupEntry& chosen);
  void runRestore(const QString& backupPath);
  void finished();
  void setBusy(bool busy);

  StateContainer& container_;
  BackupSectionActions actions_;
  std::vector<BackupEntry> backups_;
  bool busy_ = false;
  QLabel* lastLine_;
  QPushButton* backUpNow_;
  QPushButton* restore_;
  InlineFailure* backupFailure_;
  QProgressBar* progress_;
};

}  // namespace pv
