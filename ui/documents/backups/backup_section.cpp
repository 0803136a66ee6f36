#include "ui/documents/backups/backup_section.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

#include "core/clock.h"
#include "core/future_watch.h"
#include "core/money.h"
#include "core/resilience.h"
#include "documents/backups/backups_state.h"
#include "documents/manager/document_manager.h"
#include "documents/manager/document_manager_state.h"
#include "ui/documents/backups/backup_texts.h"
#include "ui/foundation/design/inline_messages.h"
#include "ui/foundation/design/snack_bar.h"
#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/platform_values.h"
#include "app/state/future_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {
BackupSectionActions documentManagerBackupActions(StateContainer& container) {
  return BackupSectionActions{
      [&container] { return documentManagerOf(container).manualSnapshot(); },
      [&container](const QString& backupPath) { return documentManagerOf(container).restoreFromBackup(backupPath); },
  };
}

RestoreBackupDialog::RestoreBackupDialog(StateContainer& container, std::vector<BackupEntry> backups, QWidget* parent)
    : QDialog(parent), backups_(std::move(backups)) {
  setObjectName(QStringLiteral("backup-restore-dialog"));
  setWindowTitle(QStringLiteral("Restore from backup"));
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const LoftdeskDateFormat format = container.read(loftdeskDateFormatProvider);
  const NumberMarks marks = container.read(numberMarksProvider);

  auto* list = new QListWidget(this);
  list->setObjectName(QStringLiteral("backup-restore-list"));
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list->setFixedWidth(420);
  const QIcon icon = style()->standardIcon(QStyle::SP_FileDialogContentsView);
  for (const BackupEntry& backup : backups_) {
    const QString subtitle =
        words->settingsRatesInUseLine(backup.displayReasonIn(*words), formatBackupSize(backup.sizeBytes, marks));
    auto* row = new QListWidgetItem(icon, formatBackupAbsolute(format, backup.takenAt) + u'\n' + subtitle, list);
    row->setToolTip(plainAutoText(backup.path));
  }
  if (const QScreen* screen = this->screen()) list->setMaximumHeight(screen->availableGeometry().height() * 7 / 10);
  connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem* item) {
    choice_ = backups_.at(static_cast<std::size_t>(list->row(item)));
    accept();
  });

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("backup-restore-cancel"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 16, 0, 8);
  layout->addWidget(list);
  layout->addWidget(buttons);
}

BackupSection::BackupSection(StateContainer& container, BackupSectionActions actions, QWidget* parent)
    : QWidget(parent), container_(container), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("backup-section"));
  lastLine_ = plainLabel(this);
  lastLine_->setObjectName(QStringLiteral("backup-last-line"));
  backUpNow_ = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                               literalText(QStringLiteral("Back up now")), this);
  backUpNow_->setObjectName(QStringLiteral("backup-now-button"));
  restore_ =
      new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), literalText(QStringLiteral("Restore…")), this);
  restore_->setObjectName(QStringLiteral("backup-restore-button"));
  backupFailure_ = new InlineFailure(this);
  backupFailure_->setObjectName(QStringLiteral("backup-failure-line"));
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("backup-progress"));
  progress_->setRange(0, 0);  // indeterminate
  progress_->setTextVisible(false);
  progress_->setMaximumHeight(4);
  progress_->setVisible(false);

  auto* lastRow = new QHBoxLayout;
  auto* history = plainLabel(this);
  history->setPixmap(style()->standardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16));
  lastRow->addWidget(history);
  lastRow->addSpacing(6);
  lastRow->addWidget(lastLine_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(backUpNow_);
  buttons->addWidget(restore_);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(lastRow);
  layout->addSpacing(8);
  layout->addLayout(buttons);
  layout->addWidget(backupFailure_);
  layout->addWidget(progress_);

  connect(backUpNow_, &QPushButton::clicked, this, [this] { backUpNow(); });
  connect(restore_, &QPushButton::clicked, this, [this] { restore(); });
  container_.observe(this, backupsProvider, [this](const AsyncValue<std::vector<BackupEntry>>& listed) {
    // Until a list has loaded, or when loading failed, there is none.
    show(listed.hasData() ? listed.value() : std::vector<BackupEntry>());
  });
}

void BackupSection::show(std::vector<BackupEntry> backups) {
  backups_ = std::move(backups);
  if (backups_.empty()) {
    lastLine_->setText(QStringLiteral("No backups yet"));
  } else {
    const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
    const BackupEntry& newest = backups_.front();
    const QString when = formatBackupRelative(*words, container_.read(loftdeskDateFormatProvider), newest.takenAt,
                                              container_.read(backupClockProvider)->now());
    lastLine_->setText(words->settingsBackupLast(when, newest.displayReasonIn(*words)));
  }
  setBusy(busy_);
}

void BackupSection::setBusy(bool busy) {
  busy_ = busy;
  backUpNow_->setEnabled(!busy_);
  restore_->setEnabled(!busy_ && !backups_.empty());
  progress_->setVisible(busy_);
}

void BackupSection::finished() {
  bumpBackupEpoch(container_);
  setBusy(false);
}

void BackupSection::backUpNow() {
  if (busy_) return;
  setBusy(true);
  backupFailure_->setMessage(QString());
  whenFinished(this, actions_.backUpNow(), [this](const QFuture<std::optional<QString>>& ended) {
    // Nothing written is as much a failure as an error: no backup exists.
    if (!holdsValue(ended) || !ended.result().has_value()) {
      backupFailure_->setMessage(QStringLiteral("Backup failed: ") + classifyFault(failureOf(ended)).message());
    }
    finished();
  });
}

void BackupSection::restore() {
  if (busy_ || backups_.empty()) return;
  auto* dialog = new RestoreBackupDialog(container_, backups_, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::finished, this, [this, dialog](int) {
    if (const std::optional<BackupEntry> chosen = dialog->choice()) confirm(*chosen);
  });
  dialog->open();
}

void BackupSection::confirm(const BackupEntry& chosen) {
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  auto* box = new QMessageBox(this);
  box->setObjectName(QStringLiteral("backup-restore-confirm"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowTitle(QStringLiteral("Restore this backup?"));
  setPlainTexts(*box, words->settingsRestoreBody(formatBackupAbsolute(container_.read(loftdeskDateFormatProvider),
                                                                     chosen.takenAt),
                                                chosen.displayReasonIn(*words)));
  QPushButton* cancel = box->addButton(literalText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("backup-restore-confirm-cancel"));
  QPushButton* yes = box->addButton(literalText(QStringLiteral("Restore")), QMessageBox::AcceptRole);
  yes->setObjectName(QStringLiteral("backup-restore-confirm-restore"));
  box->setDefaultButton(yes);
  connect(box, &QMessageBox::finished, this, [this, box, yes, path = chosen.path](int) {
    // Closing the box any other way counts as no.
    if (box->clickedButton() == yes) runRestore(path);
  });
  box->open();
}

void BackupSection::runRestore(const QString& backupPath) {
  if (busy_) return;
  setBusy(true);
  whenFinished(this, actions_.restore(backupPath), [this](const auto& ended) {
    if (const std::exception_ptr error = failureOf(ended)) {
      const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
      if (SnackBarHost* host = nearestSnackBarHost(this)) {
        (void)showFailureSnackBarOnce(*host, words->settingsRestoreFailed(errorText(error)));
      }
    }
    finished();
  });
}

}  // namespace pv
