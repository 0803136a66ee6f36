// The cloud page's sync section: who is signed in, which document is open
// and whether it syncs; enabling sync with the words of every outcome, sync
// now, starting again, setting this device up again, and the status lines
// of automatic sync. Every step after a wait goes on only while the section
// is shown; what must outlive it runs through the state container. UI
// thread only.
#pragma once

#include <QFrame>
#include <QFuture>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "cloud/flows/sync/sync_now_flow.h"
#include "cloud/keys/services/document_registry_service.h"
#include "ui/cloud/parts/confirm_dialog.h"

class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace pv {

class CloudSyncSection final : public QFrame {
 public:
  struct State {
    bool syncing = false;
    std::optional<QString> syncStatusLine;
    std::optional<QString> syncFailureLine;
    bool enabling = false;
    std::optional<QString> enableStatusLine;
    std::optional<QString> enableErrorLine;
    bool enableTombstoned = false;
    bool startAgainTombstoned = false;
    bool settingUpAgain = false;
    std::optional<DocumentSyncEnableResult> enablePrompt;
    std::optional<DocumentSyncEnableResult> startAgainPrompt;
  };

  // `container` must outlive the section.
  explicit CloudSyncSection(StateContainer& container, QWidget* parent = nullptr);

  [[nodiscard]] const State& state() const noexcept { return state_; }

  // The buttons' actions.
  void confirmThenEnableSync();
  void enableSync(std::optional<std::int64_t> consentedHeadVersion = std::nullopt);
  void syncNow();
  void confirmThenStartAgain();
  void rematerialize(std::optional<std::int64_t> consentedHeadVersion = std::nullopt);
  void setUpThisDeviceAgain();
  void signOut();

 private:
  void change(const std::function<void(State&)>& edit);
  // Runs `go` on the section once the user accepted the dialog, while the
  // section is shown.
  void confirmThen(const ConfirmDialogShape& shape, std::function<void(CloudSyncSection&)> go);
  void clearCarriedSyncState();
  // Makes every widget once; apply() shows, hides and words them.
  void buildOnce(QVBoxLayout& slot);
  void apply();
  void applySignedIn(const QString& userUid);
  void applySyncOrStartAgain(const std::optional<QString>& documentUid);
  void showBindingMismatchDialog(const QString& documentUid);
  void openSyncedDocument(const QString& documentUid);
  void showSyncNow(const SyncNowResult& result);
  void tellSyncFailure(const SyncFailure& failure, const std::exception_ptr& error);
  void adoptDocumentUid(const std::optional<std::optional<QString>>& read);
  [[nodiscard]] std::optional<QString> userUid() const;

  StateContainer& container_;
  State state_;
  std::optional<QString> heldDocumentUid_;  // the last uid known, kept while it reloads
  std::optional<QString> deliveredUid_;     // of the last delivery that was not loading
  bool deliveredOnce_ = false;
  StateSubscription uidWatch_;
  std::vector<StateSubscription> buildWatches_;  // of the values the last apply read
  QString keptFor_;  // the document, user and name the two sections below were made for
  QPointer<QWidget> missingKeySection_;
  QPointer<QWidget> accessSection_;
  QWidget* signedOut_ = nullptr;
  QPushButton* signIn_ = nullptr;
  QWidget* signedIn_ = nullptr;
  QLabel* signedInAs_ = nullptr;
  QLabel* documentIdentity_ = nullptr;
  QWidget* documentLoading_ = nullptr;
  QLabel* documentError_ = nullptr;
  QLabel* documentsTabHint_ = nullptr;
  QPushButton* enable_ = nullptr;
  QLabel* refusedLine_ = nullptr;
  QPushButton* startAgain_ = nullptr;
  QPushButton* syncNow_ = nullptr;
  QLabel* enableStatus_ = nullptr;
  QPushButton* enableSetUpAgain_ = nullptr;
  QWidget* enablePromptSlot_ = nullptr;
  QLabel* enableError_ = nullptr;
  QWidget* autoSync_ = nullptr;
  QLabel* syncStatus_ = nullptr;
  QPushButton* startAgainSetUpAgain_ = nullptr;
  QWidget* startAgainPromptSlot_ = nullptr;
  QLabel* failure_ = nullptr;
  QWidget* belowSlot_ = nullptr;  // the missing key versions and document access
};

}  // namespace pv
