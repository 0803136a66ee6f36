// The card that clears this computer's cloud-sync identity (its device keys,
// its pairing and the sync keys kept for it in the keychain) after a
// confirmation, and says when an earlier reset stopped half-way. Documents
// and backups are left alone. UI thread only.
#pragma once

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/state/state_fwd.h"

class QDialog;
class QLabel;
class QPushButton;

namespace pv {

// What the card runs: revoking this computer's own ring entry before the
// wipe (revokeOwnRingEntry; skipped when empty or signed out),
// wipeThisDeviceSyncIdentity, and whether this computer holds the user's
// account key (read anew; a failed read counts as held).
struct ResetCloudSetupActions {
  std::function<QFuture<bool>(StateContainer& container, const QString& userUid)> removeOwnRingEntry;
  std::function<QFuture<void>(StateContainer& container)> wipe;
  std::function<QFuture<bool>(StateContainer& container, const QString& userUid, QObject* owner)> holdsAccountKey;
};
extern const ComputedProvider<ResetCloudSetupActions> resetCloudSetupActionsProvider;

// The confirmation's caution for the user (none: the signed-out view) and
// whether this computer holds that user's account key.
[[nodiscard]] std::optional<QString> resetCloudSetupCaution(bool signedIn, bool holdsAccountKey);

class ResetCloudSetupCard final : public QWidget {
 public:
  ResetCloudSetupCard(StateContainer& container, std::optional<QString> userUid, QWidget* parent = nullptr);
  ~ResetCloudSetupCard() override;

  [[nodiscard]] bool resetting() const noexcept { return resetting_; }
  [[nodiscard]] bool done() const noexcept { return done_; }
  [[nodiscard]] const QString& errorText() const noexcept { return errorText_; }
  // The confirmation while it is open.
  [[nodiscard]] QDialog* confirmation() const noexcept { return confirmation_; }
  void confirmAndReset();

 private:
  void refresh();
  void ask(const std::optional<QString>& caution);
  void reset();

  StateContainer& container_;
  std::optional<QString> userUid_;
  bool resetting_ = false;
  QString errorText_;
  bool done_ = false;
  int stuckListener_ = -1;
  QLabel* stuck_;
  QLabel* error_;
  QLabel* doneLine_;
  QPushButton* button_;
  QDialog* confirmation_ = nullptr;
};

[[nodiscard]] QWidget* resetCloudSetupCard(StateContainer& container, const std::optional<QString>& userUid,
                                           QWidget* parent);

}  // namespace pv
