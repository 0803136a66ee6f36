// The behaviour every SecretStore keeps, checked on the in-memory store by
// the unit tests and on the Secret Service by the session test. Header-only.
#pragma once

#include <gtest/gtest.h>

#include <QFuture>

#include <optional>

#include "database/tests/qt_printing.h"
#include "keychain/secret_store.h"

namespace pv::testing {

template <class T>
T waitFor(QFuture<T> future) {
  future.waitForFinished();
  if constexpr (!std::is_void_v<T>) return future.result();
}

inline void checkSecretStoreContract(SecretStore& store) {
  const QString key = QStringLiteral("investments.finnhubApiKey");
  EXPECT_EQ(waitFor(store.read(key)), std::nullopt);
  waitFor(store.remove(key));  // nothing to delete

  const QString secret = QStringLiteral("sk-ümlaut/+=\"'\n tail ");
  waitFor(store.write(key, secret));
  EXPECT_EQ(waitFor(store.read(key)), std::optional<QString>(secret)) << "read back unchanged";
  waitFor(store.write(key, QStringLiteral("second")));
  EXPECT_EQ(waitFor(store.read(key)), std::optional<QString>(QStringLiteral("second"))) << "replaced in place";

  waitFor(store.write(QStringLiteral("pv_sync.device"), QStringLiteral("d")));
  waitFor(store.write(QStringLiteral("pv_sync.account"), QStringLiteral("a")));
  EXPECT_EQ(waitFor(store.names(QStringLiteral("pv_sync."))),
            (QStringList{QStringLiteral("pv_sync.account"), QStringLiteral("pv_sync.device")}));
  EXPECT_EQ(waitFor(store.names()).size(), 3);

  waitFor(store.remove(key));
  EXPECT_EQ(waitFor(store.read(key)), std::nullopt);
  EXPECT_EQ(waitFor(store.read(QStringLiteral("pv_sync.device"))), std::optional<QString>(QStringLiteral("d")))
      << "a delete touches its own item only";
}

}  // namespace pv::testing
