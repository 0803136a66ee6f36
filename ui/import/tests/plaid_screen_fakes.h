// The link service of the aggregator's screens over the loopback fakes: the
// cloud functions take the token "fresh" as user "u1", and link sessions are
// read from the document store, polled on `clock`; and the state graph's
// overrides the screens' tests share.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "import/feeds/aggregator/plaid_inbox_source.h"
#include "import/feeds/aggregator/plaid_open_lease.h"
#include "import/tests/plaid_fake_inbox.h"
#include "ui/foundation/platform/screen_actions.h"

#include "cloud/testing/fake_cloud_functions.h"
#include "cloud/testing/fake_document_store.h"
#include "core/testing/fake_clock.h"
#include "import/feeds/aggregator/plaid_link_service.h"
#include "import/feeds/aggregator/plaid_session_status.h"

namespace pv::testsupport {

inline void servePlaidToU1(testing::FakeCloudFunctions& functions) {
  functions.servePlaid([](const std::string& token) -> std::optional<std::string> {
    return token == "fresh" ? std::optional<std::string>("u1") : std::nullopt;
  });
}

inline std::shared_ptr<const PlaidLinkService> plaidLinkServiceOver(testing::FakeCloudFunctions& functions,
                                                                    testing::FakeDocumentStore& store,
                                                                    std::shared_ptr<FakeClock> clock) {
  PlaidLinkServiceSetup setup;
  setup.freshIdToken = [] { return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("fresh"))); };
  setup.forceFreshIdToken = setup.freshIdToken;
  setup.functions = PlaidFunctionsBase{functions.url(""), true};
  setup.sessions = std::make_shared<const FirestorePlaidSessionStatusSource>(
      RestOps(FirestoreRestClient(RestFirestoreAccess{QUrl(store.origin()), QStringLiteral("loftdesk"), true},
                                  [token = QString::fromStdString(store.tokenFor("u1"))] {
                                    return QtFuture::makeReadyFuture(std::optional<QString>(token));
                                  })),
      std::move(clock));
  return std::make_shared<const PlaidLinkService>(std::move(setup));
}

// The fakes behind the link service, and where the sign-in dialog's
// showings are counted.
struct PlaidLinkFakes {
  testing::FakeCloudFunctions& functions;
  testing::FakeDocumentStore& store;
  std::shared_ptr<FakeClock> clock;
  int& signInShown;
};

// User "u1" with `inbox` and `leases`, the link service over `link` when
// given, then the test's own overrides. The references must outlive the
// container made of these.
inline std::vector<Override> plaidScreenOverrides(std::shared_ptr<FakeInbox> inbox, Leases& leases,
                                                  std::optional<PlaidLinkFakes> link, std::vector<Override> own = {}) {
  std::vector<Override> overrides{
      Override::of(currentUserUidProvider,
                   ComputedProvider<std::optional<QString>>(QStringLiteral("currentUserUidProvider"),
                                                            [](Ref&) { return std::optional<QString>(QStringLiteral("u1")); })),
      Override::of(plaidInboxSourceProvider,
                   ComputedProvider<std::shared_ptr<const PlaidInboxSource>>(
                       QStringLiteral("plaidInboxSourceProvider"),
                       [inbox](Ref&) -> std::shared_ptr<const PlaidInboxSource> { return inbox; })),
      Override::of(plaidOpenLeaseResolverProvider,
                   ComputedProvider<PlaidOpenLeaseResolver>(QStringLiteral("plaidOpenLeaseResolverProvider"),
                                                            [&leases](Ref&) { return leases.resolver(); })),
  };
  if (link) {
    overrides.push_back(Override::of(
        plaidLinkServiceProvider,
        ComputedProvider<std::shared_ptr<const PlaidLinkService>>(
            QStringLiteral("plaidLinkServiceProvider"),
            [fakes = *link](Ref&) { return plaidLinkServiceOver(fakes.functions, fakes.store, fakes.clock); })));
    overrides.push_back(Override::of(
        showSignInDialogProvider,
        ComputedProvider<ScreenAction>(QStringLiteral("showSignInDialogProvider"), [shown = &link->signInShown](Ref&) -> ScreenAction {
          return [shown](QWidget*) { ++*shown; };
        })));
  }
  for (Override& override : own) overrides.push_back(std::move(override));
  return overrides;
}

}  // namespace pv::testsupport
