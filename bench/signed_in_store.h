// The loopback document store as one signed-in user reaches it: its REST
// access and an ID-token getter that always has the user's token.
#pragma once

#include <QFuture>
#include <QString>
#include <QUrl>

#include <optional>
#include <string>

#include "cloud/store/firestore_rest_client.h"
#include "cloud/testing/fake_document_store.h"

namespace pv::bench {

struct SignedInStore {
  RestFirestoreAccess access;
  IdTokenGetter tokens;
};

[[nodiscard]] inline SignedInStore signedInTo(testing::FakeDocumentStore& store, const std::string& uid) {
  const QString token = QString::fromStdString(store.tokenFor(uid));
  return SignedInStore{
      RestFirestoreAccess{QUrl(store.origin()), QString::fromStdString(store.projectId()), true},
      [token] { return QtFuture::makeReadyFuture(std::optional<QString>(token)); }};
}

}  // namespace pv::bench
