// Claiming invitations: keeps the claim token of a link as the one pending
// claim and redeems it, or a pasted one, through the maker's "LinkMember"
// function. The pending token is a one-time credential: it is kept in the
// keychain under kPendingClaimKey, and only for the run where the keychain
// cannot be used; never in a file. No ID or claim token reaches a log.
// UI thread; its futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "app/state/state_fwd.h"
#include "documents/launch/split_claims.h"
#include "network/retry_on_unauthorized.h"
#include "split/cloud/loftdesk_split_claim.h"
#include "split/cloud/split_share_settings.h"

class QNetworkAccessManager;

namespace pv {

class Clock;
class SecretStore;

class CloudSplitClaimService final : public LoftdeskSplitClaimService,
                                     public std::enable_shared_from_this<CloudSplitClaimService> {
 public:
  static constexpr std::chrono::seconds kSendLimit{30};
  static constexpr const char* kPendingClaimKey = "loftdesk_split.pendingClaimToken";

  // Reads the pending token from `keychain` (none: for the run only).
  [[nodiscard]] static std::shared_ptr<CloudSplitClaimService> make(std::shared_ptr<SecretStore> keychain,
                                                                   SplitClaimSettings settings,
                                                                   std::shared_ptr<Clock> clock);
  ~CloudSplitClaimService() override;
  CloudSplitClaimService(const CloudSplitClaimService&) = delete;
  CloudSplitClaimService& operator=(const CloudSplitClaimService&) = delete;

  // A later link replaces an earlier pending token, even one still loading.
  bool captureFromUri(const QUrl& uri) override;
  // Finishes once the keychain's pending token has been read (or could not be).
  [[nodiscard]] QFuture<void> loaded() const;
  [[nodiscard]] std::optional<QString> pendingToken() const { return pending_; }
  [[nodiscard]] bool hasPending() const { return pending_.has_value(); }
  // Forgets the pending token (the user declined it).
  void discardPending();

  // None when there is no pending token or the redeem is kept for later;
  // an outcome ends the token it redeemed (not a later one).
  [[nodiscard]] QFuture<std::optional<LoftdeskSplitClaimOutcome>> redeemPending(const QString& displayName,
                                                                                CredentialRefresh refresh,
                                                                                const QString& idToken);
  // Fails with LoftdeskSplitClaimException (unreachable) where the redeem
  // would be kept for later. The pending token is not touched.
  [[nodiscard]] QFuture<LoftdeskSplitClaimOutcome> redeemManualToken(const QString& displayName,
                                                                     CredentialRefresh refresh, const QString& idToken,
                                                                     const QString& claimToken);
  // The one redeem step of both; none: keep for later. Never fails.
  [[nodiscard]] QFuture<std::optional<LoftdeskSplitClaimOutcome>> redeemToken(const QString& displayName,
                                                                              CredentialRefresh refresh,
                                                                              const QString& idToken,
                                                                              const QString& claimToken);

 private:
  CloudSplitClaimService(std::shared_ptr<SecretStore> keychain, SplitClaimSettings settings,
                         std::shared_ptr<Clock> clock);
  void load();
  void setPending(std::optional<QString> token);
  void persist();

  std::shared_ptr<SecretStore> keychain_;
  SplitClaimSettings settings_;
  std::shared_ptr<Clock> clock_;
  QNetworkAccessManager* network_;
  std::optional<QString> pending_;
  QFuture<void> loaded_;
  bool changedWhileLoading_ = false;
  bool writing_ = false;
  bool dirty_ = false;
};

// The build's claim settings; tests put the fakes' address in place.
extern const ComputedProvider<SplitClaimSettings> splitClaimSettingsProvider;

// Puts the service over secretStoreProvider in place of the launch's
// default, which keeps no claim.
[[nodiscard]] Override splitClaimServiceOverride();

}  // namespace pv
