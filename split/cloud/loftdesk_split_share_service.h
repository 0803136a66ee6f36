// Sharing a split: the signed-in user publishes it as a group of the cloud
// document store (owner, members, the expense with "me" as the owner's uid,
// and a snapshot of where each member stands), and mints one-time personal
// invitation links through the maker's "CreateInviteLink" function. The
// service keeps nothing per share. No ID or claim token reaches a log or a
// failure text. UI thread; its futures finish there.
#pragma once

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>
#include <vector>

#include "app/state/state_fwd.h"
#include "split/cloud/split_share_settings.h"
#include "split/cloud/split_share_wire.h"
#include "split/model/split_expense.h"
#include "split/model/split_person.h"

class QNetworkAccessManager;

namespace pv {

class AuthService;
class Clock;
class FirestoreSplitPublishBackend;

class SplitShareService {
 public:
  virtual ~SplitShareService();
  // Publishes the expenses as the group. Fails with
  // LoftdeskSplitShareException (signIn) when nobody is signed in, with the
  // store's failure when a write fails.
  [[nodiscard]] virtual QFuture<SplitShareResult> shareGroup(const QString& currency,
                                                             const std::vector<SplitExpense>& expenses,
                                                             const QString& groupId, const QString& groupName,
                                                             const std::vector<SplitPerson>& people,
                                                             const QString& ownerDisplayName) = 0;
};

class LoftdeskSplitShareService final : public SplitShareService,
                                        public std::enable_shared_from_this<LoftdeskSplitShareService> {
 public:
  // Each send of the invitation function.
  static constexpr std::chrono::seconds kSendLimit{30};

  // Made with std::make_shared: calls in flight keep the service.
  LoftdeskSplitShareService(std::shared_ptr<AuthService> auth, std::shared_ptr<const FirestoreSplitPublishBackend> backend,
                            SplitShareSettings settings, std::shared_ptr<Clock> clock);
  ~LoftdeskSplitShareService() override;
  LoftdeskSplitShareService(const LoftdeskSplitShareService&) = delete;
  LoftdeskSplitShareService& operator=(const LoftdeskSplitShareService&) = delete;

  [[nodiscard]] QFuture<SplitShareResult> shareGroup(const QString& currency, const std::vector<SplitExpense>& expenses,
                                                     const QString& groupId, const QString& groupName,
                                                     const std::vector<SplitPerson>& people,
                                                     const QString& ownerDisplayName) override;
  // The group document, the owner's member document, then one batch of the
  // live people's member documents, the expenses and the snapshot. What is
  // written is worked out before the first write, so an expense that does
  // not allocate sends nothing.
  [[nodiscard]] QFuture<void> publishGroup(const QString& currency, const std::vector<SplitExpense>& expenses,
                                           const QString& groupId, const QString& groupName,
                                           const std::vector<SplitPerson>& people, const QString& ownerDisplayName,
                                           const QString& ownerUid);
  // Fails with LoftdeskSplitShareException; a 401 gets one more send with
  // a forced fresh token.
  [[nodiscard]] QFuture<SplitShareLink> mintInviteLink(const QString& groupId, const QString& idToken,
                                                       const QString& displayNameHint, const QString& memberId);
  // A link that joins whoever opens it as that person; signIn without an
  // ID token, and a failure of the token fetch as it is.
  [[nodiscard]] QFuture<SplitShareLink> mintPersonalInvite(const QString& groupId, const SplitPerson& person);

 private:
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<const FirestoreSplitPublishBackend> backend_;
  SplitShareSettings settings_;
  std::shared_ptr<Clock> clock_;
  QNetworkAccessManager* network_;
};

// The build's settings; tests put the fakes' addresses in place.
extern const ComputedProvider<SplitShareSettings> splitShareSettingsProvider;
// The time limits' clock (a system clock).
extern const ComputedProvider<std::shared_ptr<Clock>> splitShareClockProvider;
// Over authServiceProvider and the document store of firestoreAccessProvider,
// made again when either changes; none while the store has no cloud project
// (a build without the cloud), so that nothing is sent.
extern const ComputedProvider<std::shared_ptr<LoftdeskSplitShareService>> loftdeskSplitShareServiceProvider;

}  // namespace pv
