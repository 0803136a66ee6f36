// The Recovery tab of the Cloud Devices page: on a computer whose every
// other device is lost, the account recovery code restores the account key,
// rejoins the device ring and recovers the bound document's key. The code is
// a secret: it is never logged nor put into an error or a report. UI thread
// only.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "cloud/flows/sync/recovery_restore_flow.h"
#include "cloud/keys/services/account_recovery_flow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace pv {

// The words the result text puts after "holds your account key".
[[nodiscard]] QString documentKeyRecoverySuffix(DocumentKeyRecoveryOutcome outcome);
[[nodiscard]] std::optional<QString> documentKeyRecoveryAlarmText(DocumentKeyRecoveryOutcome outcome,
                                                                  const QString& documentName);
// The whole result text of a recovery.
[[nodiscard]] QString accountRecoveredText(DocumentKeyRecoveryOutcome outcome);

class AccountRecoveryRestoreSection final : public QWidget {
 public:
  AccountRecoveryRestoreSection(StateContainer& container, QString userUid, QWidget* parent = nullptr);

  [[nodiscard]] bool busy() const noexcept { return busy_; }
  [[nodiscard]] const QString& alarmText() const noexcept { return alarmText_; }
  [[nodiscard]] const QString& resultText() const noexcept { return resultText_; }
  void restore();

 private:
  void refresh();

  StateContainer& container_;
  QString userUid_;
  bool busy_ = false;
  QString alarmText_;
  QString resultText_;
  QLineEdit* code_;
  QPushButton* button_;
  QLabel* result_;
  QLabel* alarm_;
};

// The tab's scrolling list: the restore and re-anchor sections while the sync
// gate is open.
[[nodiscard]] QWidget* recoveryTab(StateContainer& container, const QString& userUid, QWidget* parent);

}  // namespace pv
