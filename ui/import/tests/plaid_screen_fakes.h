// The link service of the aggregator's screens over the loopback fakes: the
// cloud functions take the token "fresh" as user "u1", and link sessions are
// read from the document store, polled on `clock`.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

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

}  // namespace pv::testsupport
