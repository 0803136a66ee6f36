// Sharing against the loopback fakes: the document store keeping groups
// owned by their "createdBy", the cloud functions, a sign-in whose ID
// tokens both fakes know (a fresh one and a forced one), and the service
// over them on a virtual clock. For the service's tests and the share
// sheet's.
#pragma once

#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/state/sign_in_services.h"
#include "cloud/store/firestore_rest_client.h"
#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/fake_document_store.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "split/cloud/firestore_split_publish_backend.h"
#include "split/cloud/loftdesk_split_share_service.h"
#include "split/model/split_person.h"

namespace pv::testing {

// Signed in as `uid` (none: signed out); freshIdToken gives `token`,
// forceFreshIdToken `forcedToken`; each call is counted.
class TokenAuthService final : public AuthService {
 public:
  [[nodiscard]] AuthSession current() const override {
    AuthSession session;
    session.uid = uid;
    return session;
  }
  [[nodiscard]] EventSource<AuthSession> watch() const override { return singleEvent(current()); }
  [[nodiscard]] QFuture<std::optional<QString>> freshIdToken() override {
    ++fresh;
    return QtFuture::makeReadyFuture(uid ? std::optional<QString>(token) : std::nullopt);
  }
  [[nodiscard]] QFuture<std::optional<QString>> forceFreshIdToken() override {
    ++forced;
    return QtFuture::makeReadyFuture(uid ? std::optional<QString>(forcedToken) : std::nullopt);
  }

  std::optional<QString> uid;
  QString token;
  QString forcedToken;
  int fresh = 0;
  int forced = 0;
};

class SplitShareCloud {
 public:
  static constexpr const char* kOwner = "owner1";
  static constexpr const char* kInvitePath = "/CreateInviteLink";
  static constexpr const char* kWeb = "https://invite.example";

  SplitShareCloud() {
    pv::testsupport::ensureApplication();
    store.allowGroupsOwnedBy("split_groups", "createdBy");
    auth->uid = QString::fromLatin1(kOwner);
    auth->token = issue(kOwner);
    auth->forcedToken = issue(kOwner);
  }

  // A token of the user that the store and the functions both take.
  QString issue(const std::string& uid) {
    const std::string token = store.tokenFor(uid);
    const std::lock_guard lock(mutex_);
    users_[token] = uid;
    return QString::fromStdString(token);
  }
  std::optional<std::string> userOf(const std::string& token) const {
    const std::lock_guard lock(mutex_);
    const auto found = users_.find(token);
    return found == users_.end() ? std::nullopt : std::optional<std::string>(found->second);
  }
  // The function as pv_fake_cloud serves it: members of a group may invite.
  void serveInvites() {
    functions.serveCreateInviteLink([this](const std::string& token) { return userOf(token); },
                                    [this](const std::string& groupId, const std::string& uid) {
                                      return store.fieldsOf("split_groups/" + groupId + "/members/" + uid).has_value();
                                    });
  }

  [[nodiscard]] SplitShareSettings settings() const {
    return {functions.url(kInvitePath).toString(), QString::fromLatin1(kWeb), true};
  }
  [[nodiscard]] std::shared_ptr<LoftdeskSplitShareService> makeService(std::optional<SplitShareSettings> given = {}) {
    std::shared_ptr<TokenAuthService> signIn = auth;
    FirestoreRestClient client(RestFirestoreAccess{QUrl(store.origin()), QString::fromStdString(store.projectId()), true},
                               [signIn] { return signIn->freshIdToken(); }, clock);
    return std::make_shared<LoftdeskSplitShareService>(
        auth, std::make_shared<const FirestoreSplitPublishBackend>(std::move(client)), given.value_or(settings()), clock);
  }

  static SplitPerson person(const char* uid, const char* name) {
    return {.uid = QString::fromUtf8(uid), .name = QString::fromUtf8(name), .deletedAt = std::nullopt,
            .linkedMemberId = std::nullopt, .sourceGroupId = std::nullopt};
  }

  FakeDocumentStore store{"loftdesk-fake"};
  FakeCloudFunctions functions;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<TokenAuthService> auth = std::make_shared<TokenAuthService>();

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> users_;
};

}  // namespace pv::testing
