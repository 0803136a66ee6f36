// The questions and report texts of removing one of the account's own
// devices: the choice between removing a device the user still has and one
// that is lost or stolen, the confirmation of the lost-device path, and the
// lines that say what a removal or a lost-device flow achieved. UI thread
// only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "cloud/keys/services/lost_device_flow.h"
#include "cloud/keys/services/owner_device_removal.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace pv {

enum class OwnerDeviceRemoveChoice { cancel, stillHaveIt, lostOrStolen };

// One line of a report; `alarm` lines are drawn in the error colour.
struct RemovalReportLine {
  QString text;
  bool alarm = false;
  friend bool operator==(const RemovalReportLine&, const RemovalReportLine&) = default;
};

inline constexpr char16_t kOwnerDeviceRemoveWarning[] =
    u"This device will no longer be trusted by your other devices or able to add capture keys. Until you change "
    u"your account key, it can still read data it already holds and new data protected by your current key.";
inline constexpr char16_t kChangeAccountKeyComing[] =
    u"Change your account key (coming): re-keys your account so a removed device can no longer read new data.";

// Remove "<label>"?
[[nodiscard]] QString ownerDeviceRemoveChoiceTitle(const QString& label);
// Remove "<label>" as lost or stolen?
[[nodiscard]] QString kOwnerDeviceLostConfirmTitle(const QString& label);
[[nodiscard]] QString kOwnerDeviceLostRemovalRefusedCopy(const QString& reason);
[[nodiscard]] QString capturePartitionLostReasonLine(CapturePartitionLostReason reason);

// What the removal progress dialog shows once a run is over, and whether it
// offers Try again (a report that is not fully complete).
[[nodiscard]] QList<RemovalReportLine> ownerDeviceRemovalResultLines(const OwnerDeviceRemovalResult& result);
[[nodiscard]] bool ownerDeviceRemovalOffersTryAgain(const OwnerDeviceRemovalResult& result);

// What the lost-device progress dialog shows for an outcome, without the two
// closing advice lines, and whether it offers Try again (sign-out everywhere
// failed without being rate-limited).
[[nodiscard]] QList<RemovalReportLine> lostDeviceOutcomeLines(const LostDeviceOutcome& outcome);
[[nodiscard]] bool lostDeviceOffersTryAgain(const LostDeviceOutcome& outcome);
// "Something went wrong (<error or unknown>)."
[[nodiscard]] QString lostDeviceFlowErrorLine(const QString& errorText);
inline constexpr char16_t kSecureSignInAdvice[] =
    u"Change your sign-in password, or secure your Google or Apple account, so the device cannot sign in again.";

class OwnerDeviceRemoveChoiceDialog final : public QDialog {
 public:
  static constexpr int kWidth = 420;
  OwnerDeviceRemoveChoiceDialog(const QString& label, QWidget* parent = nullptr);
  [[nodiscard]] OwnerDeviceRemoveChoice choice() const noexcept { return choice_; }

 private:
  void choose(OwnerDeviceRemoveChoice choice);
  OwnerDeviceRemoveChoice choice_ = OwnerDeviceRemoveChoice::cancel;
};

class OwnerDeviceLostConfirmDialog final : public QDialog {
 public:
  static constexpr int kWidth = 420;
  OwnerDeviceLostConfirmDialog(const QString& label, QWidget* parent = nullptr);
};

// A dismissal answers cancel.
[[nodiscard]] QFuture<OwnerDeviceRemoveChoice> showOwnerDeviceRemoveChoiceDialog(QWidget* over, const QString& label);
// True only when confirmed.
[[nodiscard]] QFuture<bool> showOwnerDeviceLostConfirmDialog(QWidget* over, const QString& label);

}  // namespace pv

namespace pv {

// Report lines under one object name at their place in a column: set
// again, it reuses its labels and hides those it no longer needs.
class RemovalReportLines {
 public:
  RemovalReportLines(const char* name, QVBoxLayout* column, QWidget* parent);
  void setLines(const QList<RemovalReportLine>& lines);

 private:
  QString name_;
  QVBoxLayout* column_;
  QWidget* parent_;
  // Where the lines start in the column.
  int at_;
  QList<QLabel*> labels_;
};

// A dialog that runs a removal as soon as it opens and reports it. While
// running it shows a progress indicator alone and refuses Escape and
// closing; once done it offers "Try again" where the report allows, and a
// filled "Close". Its widgets are built once; each run's start and end
// show and fill them.
class RemovalProgressDialog : public QDialog {
 public:
  static constexpr int kWidth = 420;
  static constexpr int kMaxReportHeight = 360;
  ~RemovalProgressDialog() override;
  [[nodiscard]] bool running() const noexcept { return running_; }
  void reject() override;

 protected:
  explicit RemovalProgressDialog(QWidget* parent);
  // Sets running and starts a run.
  void startRun();
  void finishRun();
  // Where a subclass builds its report's widgets, once.
  [[nodiscard]] QVBoxLayout* reportColumn() const noexcept { return reportColumn_; }
  [[nodiscard]] QWidget* reportParent() const noexcept { return report_; }
  // Brings the report's widgets up to date with the run that ended.
  virtual void applyReport() = 0;
  [[nodiscard]] virtual bool offersTryAgain() const = 0;
  virtual void run() = 0;
  void closeEvent(QCloseEvent* event) override;
  [[nodiscard]] bool closed() const noexcept { return closed_; }
  // False once the dialog has closed or gone.
  [[nodiscard]] std::function<bool()> isActiveTest() const;
  void done(int result) override;

 private:
  void apply();
  void fitContent();
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QWidget* report_ = nullptr;
  QVBoxLayout* reportColumn_ = nullptr;
  QPushButton* retry_ = nullptr;
  QPushButton* close_ = nullptr;
  bool running_ = true;
  bool closed_ = false;
  std::shared_ptr<bool> active_ = std::make_shared<bool>(true);
};

// The removal of a device the user still has. The runner is given the
// dialog's is-active test and gives none when it stopped early.
class OwnerDeviceRemoveProgressDialog final : public RemovalProgressDialog {
 public:
  using Runner =
      std::function<QFuture<std::optional<OwnerDeviceRemovalResult>>(const std::function<bool()>& isActive)>;
  OwnerDeviceRemoveProgressDialog(Runner runner, QWidget* parent = nullptr);
  [[nodiscard]] const std::optional<OwnerDeviceRemovalResult>& result() const noexcept { return result_; }
  [[nodiscard]] const std::optional<QString>& errorText() const noexcept { return errorText_; }

 private:
  void applyReport() override;
  [[nodiscard]] bool offersTryAgain() const override;
  void run() override;
  Runner runner_;
  std::optional<OwnerDeviceRemovalResult> result_;
  std::optional<QString> errorText_;
  QLabel* error_ = nullptr;
  std::unique_ptr<RemovalReportLines> lines_;
};

// The lost-device flow. The runner is given whether an earlier run in this
// dialog completed the removal, so a retry does not remove it again.
class OwnerDeviceLostProgressDialog final : public RemovalProgressDialog {
 public:
  using Runner = std::function<QFuture<LostDeviceOutcome>(bool alreadyRemoved)>;
  OwnerDeviceLostProgressDialog(Runner runner, QWidget* parent = nullptr);
  [[nodiscard]] const std::optional<LostDeviceOutcome>& outcome() const noexcept { return outcome_; }
  [[nodiscard]] const std::optional<QString>& errorText() const noexcept { return errorText_; }

 private:
  void applyReport() override;
  [[nodiscard]] bool offersTryAgain() const override;
  void run() override;
  Runner runner_;
  std::optional<LostDeviceOutcome> outcome_;
  std::optional<QString> errorText_;
  QLabel* error_ = nullptr;
  std::unique_ptr<RemovalReportLines> lines_;
  QLabel* coming_ = nullptr;
  QLabel* advice_ = nullptr;
};

}  // namespace pv
