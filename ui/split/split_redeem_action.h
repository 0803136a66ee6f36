// Redeeming invitations on the splits page. "Redeem invite" asks for a
// pasted code and redeems it at once; a code captured from a link is only
// offered: it is redeemed once the user confirms, since any page or program
// can open a link. Either way the only name sent is one the user typed. A
// redeem kept for later shows nothing on the offered path. UI thread only.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <memory>

class QLineEdit;

namespace pv {

class CloudSplitClaimService;
class StateContainer;

inline constexpr const char* kSplitNotAnInviteCode = "That doesn't look like a split invite code.";
inline constexpr const char* kSplitSignInToRedeem = "Sign in to redeem an invite.";

struct RedeemInviteEntry {
  QString code;         // trimmed; empty: cancelled
  QString displayName;  // trimmed; empty: none sent
};

// "Redeem an invite": the code (focused) and an optional name for the group.
// Return in the code field or "Redeem" closes it with the texts trimmed.
class RedeemInviteDialog final : public QDialog {
 public:
  explicit RedeemInviteDialog(QWidget* parent = nullptr);
  [[nodiscard]] RedeemInviteEntry entry() const;

 private:
  QLineEdit* code_;
  QLineEdit* name_;
};

// "Join a shared split?" for a pending invitation from a link: "Join"
// (accepted) redeems it, "Decline" forgets it, "Not now" keeps it.
class PendingInviteDialog final : public QDialog {
 public:
  enum Choice { later = 0, join = 1, decline = 2 };
  explicit PendingInviteDialog(QWidget* parent = nullptr);
  [[nodiscard]] QString displayName() const;

 private:
  QLineEdit* name_;
};

// The page's "Redeem invite"; finishes when done, never fails.
[[nodiscard]] QFuture<void> redeemInvite(StateContainer& state, QWidget* over,
                                         std::shared_ptr<CloudSplitClaimService> service);
// Offers the pending invitation over the page when someone is signed in and
// no offer is open yet; finishes when done, never fails.
[[nodiscard]] QFuture<void> offerPendingInvite(StateContainer& state, QWidget* over,
                                               std::shared_ptr<CloudSplitClaimService> service);

}  // namespace pv
