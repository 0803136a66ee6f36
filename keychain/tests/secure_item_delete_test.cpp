#include <gtest/gtest.h>

#include <stdexcept>

#include "core/tests/test_application.h"
#include "keychain/secure_item_delete.h"
#include "keychain/testing/failing_secret_store.h"

namespace pv {
namespace {

using testsupport::spinUntil;

// A keychain whose deletes fail with something other than the platform's
// refusal.
class BrokenDeleteStore final : public MemorySecretStore {
 public:
  [[nodiscard]] QFuture<void> remove(const QString&) override {
    return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(std::logic_error("not a keychain error")));
  }
};

// The failure's text, or "" when the delete completed.
QString outcome(QFuture<void> done) {
  if (!spinUntil([&] { return done.isFinished(); })) return QStringLiteral("unfinished");
  try {
    done.waitForFinished();
  } catch (const std::exception& error) {
    return QString::fromUtf8(error.what());
  }
  return {};
}

class SecureItemDelete : public ::testing::Test {
 protected:
  SecureItemDelete() { testsupport::ensureApplication(); }
  std::shared_ptr<testing::FailingSecretStore> store = std::make_shared<testing::FailingSecretStore>();
  const QString name = QStringLiteral("pv_auth.session");
};

TEST_F(SecureItemDelete, DeletesAPresentItemAndAMissingOneAlike) {
  store->write(name, QStringLiteral("secret")).waitForFinished();
  EXPECT_EQ(outcome(deleteSecureItemTreatingMissingAsDone(store, name)), QString());
  EXPECT_FALSE(store->read(name).result().has_value());
  EXPECT_EQ(outcome(deleteSecureItemTreatingMissingAsDone(store, name)), QString());
}

TEST_F(SecureItemDelete, ARefusedDeleteIsDoneOnlyWhenTheItemIsGone) {
  const QString refused = QStringLiteral("keychain: could not delete \"pv_auth.session\": the collection is locked");
  store->failWrites = true;
  EXPECT_EQ(outcome(deleteSecureItemTreatingMissingAsDone(store, name)), QString()) << "nothing there to delete";

  store->failWrites = false;
  store->write(name, QStringLiteral("secret")).waitForFinished();
  store->failWrites = true;
  EXPECT_EQ(outcome(deleteSecureItemTreatingMissingAsDone(store, name)), refused) << "still readable";
  store->failReads = true;
  EXPECT_EQ(outcome(deleteSecureItemTreatingMissingAsDone(store, name)), refused) << "the read-back failed too";
}

TEST_F(SecureItemDelete, OtherFailuresPassUnchanged) {
  auto broken = std::make_shared<BrokenDeleteStore>();
  EXPECT_EQ(outcome(deleteSecureItemTreatingMissingAsDone(broken, name)), QStringLiteral("not a keychain error"));
}

}  // namespace
}  // namespace pv
