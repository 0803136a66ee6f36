#include "app/state/state_container.h"
#include "documents/encryption/protection_offer.h"

#include <gtest/gtest.h>

#include <functional>

#include "database/access/document_protection_flag.h"
#include "documents/encryption/settled_value.h"
#include "documents/tests/manager_fixture.h"
#include "documents/tests/protection_fakes.h"

namespace pv {
namespace {

class ProtectionOffer : public testsupport::ManagerFixture {
 protected:
  DocumentManager& startSignedIn() {
    std::vector<Override> all = overrides();
    for (Override& extra : testsupport::protectionOverrides(deviceIds_)) all.push_back(std::move(extra));
    container_ = std::make_unique<StateContainer>(std::move(all));
    DocumentManager& made = documentManagerOf(*container_);
    wait(made.defaultDocumentChain());
    return made;
  }
  bool due() {
    QFuture<bool> asked = shouldOfferProtection(*container_);
    EXPECT_EQ(wait(asked), nullptr);
    return asked.isFinished() && asked.resultCount() == 1 && asked.result();
  }
  void protectedBy(const QString& deviceId) { ASSERT_EQ(wait(setDocumentProtected(*session().database, deviceId)), nullptr); }
  void signIn(const std::optional<QString>& uid) { container_->set(testsupport::fakeSignedInUidProvider, uid); }

  std::shared_ptr<testsupport::FakeEnrollmentDeviceIds> deviceIds_ =
      std::make_shared<testsupport::FakeEnrollmentDeviceIds>();
};

TEST_F(ProtectionOffer, IsDueOnlyForAFileProtectedByAnotherDevice) {
  DocumentManager& manager = startSignedIn();
  struct ProtectionOfferCase {
    const char* what;
    std::vector<const char*> protectedBy;
    std::function<void()> change;
    bool due;
  };
  const ProtectionOfferCase cases[] = {
      {"protected by another device", {"their-device"}, nullptr, true},
      {"protected here and by another device", {"our-device", "their-device"}, nullptr, true},
      {"protected only by this device", {"our-device"}, nullptr, false},
      {"protected by nobody", {}, nullptr, false},
      {"already encrypted",
       {"their-device"},
       [this] {
         QFile sidecar(session().path + QStringLiteral(".pvkeys"));
         ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
       },
       false},
      {"answered before",
       {"their-device"},
       [this] {
         ASSERT_EQ(wait(session().database->setSetting(QStringLiteral("security.protectOffer.answered"),
                                                          QStringLiteral("1"))),
                   nullptr);
       },
       false},
      {"signed out", {"their-device"}, [this] { signIn(std::nullopt); }, false},
      {"this device's id cannot be had",
       {"their-device"},
       [this] {
         deviceIds_->id.reset();
         signIn(QStringLiteral("u2"));
       },
       false},
      {"the welcome page after a close",
       {"their-device"},
       [this] { ASSERT_EQ(wait(this->manager().closeDocument()), nullptr); },
       false},
  };
  int n = 0;
  for (const ProtectionOfferCase& c : cases) {
    SCOPED_TRACE(c.what);
    deviceIds_->id = QStringLiteral("our-device");
    signIn(QStringLiteral("u1"));
    const QString path = file("Shared.pvdb").replace(QStringLiteral("Shared"), QStringLiteral("Shared%1").arg(++n));
    makeDocument(path);
    ASSERT_EQ(wait(manager.openDocument(path)), nullptr);
    for (const char* device : c.protectedBy) protectedBy(QString::fromLatin1(device));
    if (c.change) c.change();
    EXPECT_EQ(due(), c.due);
  }
}

TEST_F(ProtectionOffer, TheDefaultDocumentIsNeverOffered) {
  (void)startSignedIn();
  ASSERT_TRUE(session().path.isEmpty());
  protectedBy(QStringLiteral("their-device"));
  EXPECT_FALSE(due());
}

TEST_F(ProtectionOffer, AnsweringIsRecordedInTheDocument) {
  DocumentManager& manager = startSignedIn();
  const QString path = file("Shared.pvdb");
  makeDocument(path);
  ASSERT_EQ(wait(manager.openDocument(path)), nullptr);
  protectedBy(QStringLiteral("their-device"));
  ASSERT_TRUE(due());
  ASSERT_EQ(wait(recordProtectionOfferAnswered(*session().database)), nullptr);
  ASSERT_EQ(wait(manager.closeDocument()), nullptr);
  EXPECT_EQ(settingOf(path, QStringLiteral("security.protectOffer.answered")), QStringLiteral("1"));
  ASSERT_EQ(wait(manager.openDocument(path)), nullptr);
  EXPECT_FALSE(due());
}

TEST_F(ProtectionOffer, TheDeviceIdIsAskedForTheSignedInUserAndRefusedWhenSignedOut) {
  (void)startSignedIn();
  EXPECT_EQ(wait(settledValueOf(*container_, enrollmentDeviceIdProvider)), nullptr);
  EXPECT_EQ(deviceIds_->askedFor, std::vector<QString>{QStringLiteral("u1")});
  signIn(std::nullopt);
  const std::exception_ptr error = wait(settledValueOf(*container_, enrollmentDeviceIdProvider));
  ASSERT_TRUE(failedWith<StateError>(error));
  try {
    std::rethrow_exception(error);
  } catch (const StateError& refused) {
    EXPECT_STREQ(refused.what(), "enrollmentDeviceIdProvider read while signed out");
  }
}

TEST(EnrollmentDeviceIds, AreNotAvailableUntilDeviceTrustIsBuilt) {
  QFuture<QString> read = NoEnrollmentDeviceIds().deviceIdFor(QStringLiteral("u1"));
  EXPECT_THROW(read.waitForFinished(), StateError);
}

}  // namespace
}  // namespace pv
