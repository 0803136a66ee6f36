// "Recover sync": after a pull refused the account's document list as below
// this device's manifest floor, the user verifies another device of the
// ring by its 12 device words, enters the documents floor that device shows,
// and this device's floor is reset to it and the pull retried; a failed
// retry puts the prior floor back exactly. The reset and retry run to their
// end when the dialog closes. UI thread only.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QFuture>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/cloud/parts/queued_call.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace pv {

class CrashReporter;
class DocumentManifestFloorStore;

// Peer verification of the chosen device by the completed words: its
// signing key, none when the words or the device do not pass.
using FloorRecoveryVerify = std::function<QFuture<std::optional<QByteArray>>(
    StateContainer&, const QString& deviceId, const QString& completedWords, const QString& userUid)>;
// The enrolment service's adoptApproverSignKeyIfCodeMatches.
extern const ComputedProvider<FloorRecoveryVerify> floorRecoveryVerifyProvider;

class ManifestFloorRecoveryDialog final : public QDialog {
 public:
  enum class Step { verify, confirmReset, retrying, recovered };
  struct State {
    Step step = Step::verify;
    bool verifying = false;
    QString words;
    QString floor;
    std::optional<QString> chosenDeviceId;
    std::optional<QString> errorLine;
  };

  // `container` must outlive the dialog; `retry` finishes when a pull went
  // through and fails when the list still cannot be verified.
  ManifestFloorRecoveryDialog(StateContainer& container, QString userUid, std::int64_t priorVersion,
                              std::optional<std::int64_t> candidateVersion, std::function<QFuture<void>()> retry,
                              QWidget* parent = nullptr);
  ~ManifestFloorRecoveryDialog() override;

  [[nodiscard]] const State& state() const noexcept { return state_; }
  void chooseDevice(const QString& deviceId);
  void verify();
  void backToVerify();
  void resetAndRetry();

 private:
  void change(const std::function<void(State&)>& edit);
  // Makes every step's page once; apply() shows the step's and words it.
  void buildOnce();
  [[nodiscard]] QWidget* page(const char* name);
  void apply();
  void applyVerify();
  void showError(QLabel* line);
  void rewatch();
  void buildVerify(QVBoxLayout& column);
  void buildConfirm(QVBoxLayout& column);
  void showWords();
  [[nodiscard]] bool anyWordOffList() const;
  void refreshVerifyButton();

  StateContainer& container_;
  QString userUid_;
  std::int64_t priorVersion_;
  std::optional<std::int64_t> candidateVersion_;
  std::function<QFuture<void>()> retry_;
  std::shared_ptr<CrashReporter> reporter_;
  State state_;
  std::vector<StateSubscription> watches_;
  QString ringKey_;
  StateSubscription ringWatch_;
  QueuedCall applySoon_{this, [this] { apply(); }};
  QVBoxLayout* content_;
  QWidget* verifyPage_ = nullptr;
  QWidget* confirmPage_ = nullptr;
  QWidget* retryingPage_ = nullptr;
  QWidget* recoveredPage_ = nullptr;
  QWidget* verifyBody_ = nullptr;  // shown once this device's id is known
  QLabel* devicesError_ = nullptr;
  QLabel* deviceLabel_ = nullptr;
  QComboBox* picker_ = nullptr;
  QLineEdit* wordsField_ = nullptr;
  QWidget* wordsShown_ = nullptr;
  QVBoxLayout* wordsSlot_ = nullptr;
  QLabel* verifyError_ = nullptr;
  QWidget* verifying_ = nullptr;
  QPushButton* verifyButton_ = nullptr;
  QLineEdit* floorField_ = nullptr;
  QLabel* confirmError_ = nullptr;
  QPushButton* close_;
};

// Opens the dialog over `over`'s window: true when it was closed after
// recovery, false otherwise.
[[nodiscard]] QFuture<bool> showManifestFloorRecoveryDialog(StateContainer& container, QWidget* over,
                                                            std::optional<std::int64_t> candidateVersion,
                                                            std::int64_t priorVersion,
                                                            std::function<QFuture<void>()> retry,
                                                            const QString& userUid);

}  // namespace pv
