// A whole recovery with libsodium's Argon2id (512 MiB, four passes a
// derivation): seconds, so labelled slow and kept out of the main test
// program.
#include <gtest/gtest.h>

#include "cloud/keys/tests/recovery_fixture.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;

class RealArgon2idRecovery : public testsupport::RecoveryFixture {
 protected:
  RealArgon2idRecovery() : RecoveryFixture(true) {}
};

TEST_F(RealArgon2idRecovery, TheEnrolledCodeRestoresTheKeysOnANewComputer) {
  ASSERT_EQ(code.size(), 63);
  EXPECT_EQ(hash->callCount(), 0U) << "the real derivation ran, not the recording one";
  EXPECT_EQ(recover(code), AccountRecoveryFlowResult(AccountRecoveryFlowRecovered{}));
  EXPECT_EQ(collected.size(), 3U);
  EXPECT_TRUE(collectedAllZero());
  const SharedAccountKeyRecord account = awaited(accountKeys->read(kUid));
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->publicKey, others.account().publicKey);
  EXPECT_TRUE(awaited(anchorKeys->read(kUid))->key.equals(anchorKey.view()));
  EXPECT_TRUE(awaited(cabinetKeys->read(kUid))->key.equals(cabinetKey.view()));
  EXPECT_EQ(awaited(ring->fetchDevice(deviceId, kUid))->status, QStringLiteral("active"));
}

}  // namespace
}  // namespace pv
