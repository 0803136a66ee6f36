#include "ui/documents/encryption/protection_offers.h"

#include <gmock/gmock.h>

#include "database/access/document_protection_flag.h"
#include "database/database.h"
#include "documents/tests/protection_fakes.h"
#include "ui/documents/encryption/enable_encryption_dialog.h"
#include "ui/documents/tests/encryption_dialog_fixture.h"
#include "ui/foundation/tests/screenshots.h"

namespace pv {
namespace {

class ProtectionOffers : public testsupport::EncryptionDialogFixture {
 protected:
  ProtectionOffers() {
    for (Override& extra : testsupport::protectionOverrides(deviceIds_)) extraOverrides_.push_back(std::move(extra));
    window_.resize(900, 600);
    window_.show();
  }

  // The open document, marked protected by another of the user's devices.
  void openShared() {
    path_ = file("Shared.pvdb");
    makeDocument(path_);
    DocumentManager& manager = startWithEncryption();
    ASSERT_EQ(wait(manager.openDocument(path_)), nullptr);
    ASSERT_EQ(wait(setDocumentProtected(*session().database, QStringLiteral("their-device"))), nullptr);
  }
  // The dialog of that name on screen, waited for; null when none shows.
  template <class D>
  D* shown(const char* name) {
    D* found = nullptr;
    eventually([&] {
      for (D* candidate : window_.findChildren<D*>(QString::fromLatin1(name))) {
        // Clicks reach a window only once it is exposed.
        if (candidate->isVisible() && candidate->windowHandle()->isExposed()) found = candidate;
      }
      return found != nullptr;
    });
    return found;
  }
  [[nodiscard]] bool anyDialogShown() {
    settle();
    const QList<QDialog*> dialogs = window_.findChildren<QDialog*>();
    return std::any_of(dialogs.begin(), dialogs.end(), [](QDialog* d) { return d->isVisible(); });
  }
  std::optional<QString> answered() {
    QFuture<std::optional<QString>> read =
        session().database->getSetting(QStringLiteral("security.protectOffer.answered"));
    EXPECT_EQ(wait(read), nullptr);
    return read.result();
  }

  std::shared_ptr<testsupport::FakeEnrollmentDeviceIds> deviceIds_ =
      std::make_shared<testsupport::FakeEnrollmentDeviceIds>();
  QWidget window_;
  QString path_;
};

TEST_F(ProtectionOffers, TheOfferIsMadeOncePerDocumentWhateverTheAnswer) {
  openShared();
  QFuture<bool> offered = maybeOfferProtection(&window_, *container_);
  QDialog* offer = shown<QDialog>("protection-offer-dialog");
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(labelText(*offer, "protection-offer-text"),
            QStringLiteral("This document is password-protected on your other device. Protect it here too?"));
  testsupport::saveScreenshot(*offer, QStringLiteral("protection_offer"));
  // The whole text and both buttons lie inside the window.
  for (const char* name : {"protection-offer-text", "protection-offer-not-now", "protection-offer-protect"}) {
    auto* part = offer->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(part, nullptr) << name;
    EXPECT_TRUE(offer->rect().contains(QRect(part->mapTo(offer, QPoint(0, 0)), part->size()))) << name;
  }
  auto* text = offer->findChild<QLabel*>(QStringLiteral("protection-offer-text"));
  EXPECT_GE(text->height(), text->heightForWidth(text->width()));
  click(*offer, "protection-offer-not-now");
  ASSERT_EQ(wait(offered), nullptr);
  EXPECT_TRUE(offered.result());
  EXPECT_FALSE(anyDialogShown());
  EXPECT_EQ(answered(), QStringLiteral("1"));

  // Opened again, the document is not offered again.
  ASSERT_EQ(wait(manager().closeDocument()), nullptr);
  ASSERT_EQ(wait(manager().openDocument(path_)), nullptr);
  QFuture<bool> again = maybeOfferProtection(&window_, *container_);
  ASSERT_EQ(wait(again), nullptr);
  EXPECT_FALSE(again.result());
  EXPECT_FALSE(anyDialogShown());
}

TEST_F(ProtectionOffers, ProtectRecordsTheAnswerAndLeadsToEnablingEncryption) {
  openShared();
  QFuture<bool> offered = maybeOfferProtection(&window_, *container_);
  QDialog* offer = shown<QDialog>("protection-offer-dialog");
  ASSERT_NE(offer, nullptr);
  click(*offer, "protection-offer-protect");
  EnableEncryptionDialog* enable = shown<EnableEncryptionDialog>("enable-encryption-dialog");
  ASSERT_NE(enable, nullptr);
  EXPECT_FALSE(offered.isFinished());
  EXPECT_EQ(answered(), QStringLiteral("1"));
  click(*enable, "encryption-not-now");
  ASSERT_EQ(wait(offered), nullptr);
  EXPECT_TRUE(offered.result());
}

TEST_F(ProtectionOffers, NothingIsShownWhenTheOfferIsNotDue) {
  openShared();
  container_->set(testsupport::fakeSignedInUidProvider, std::optional<QString>());
  QFuture<bool> offered = maybeOfferProtection(&window_, *container_);
  ASSERT_EQ(wait(offered), nullptr);
  EXPECT_FALSE(offered.result());
  EXPECT_FALSE(anyDialogShown());
  EXPECT_EQ(answered(), std::nullopt);
}

TEST_F(ProtectionOffers, TheFirstRunOfferIsForAPlainDocumentWithAFile) {
  (void)startWithEncryption();
  ASSERT_EQ(wait(maybeOfferEncryption(&window_, *container_)), nullptr);
  EXPECT_FALSE(anyDialogShown()) << "the default document";

  path_ = file("Budget.pvdb");
  makeDocument(path_);
  ASSERT_EQ(wait(manager().openDocument(path_)), nullptr);
  QFuture<void> declined = maybeOfferEncryption(&window_, *container_);
  QDialog* offer = shown<QDialog>("encryption-opt-in-dialog");
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(labelText(*offer, "encryption-opt-in-title"), QStringLiteral("Protect this document with a password?"));
  EXPECT_THAT(labelText(*offer, "encryption-opt-in-text").toStdString(),
              ::testing::StartsWith("Encrypts the document file itself, so a copied file,"));
  testsupport::saveScreenshot(*offer, QStringLiteral("encryption_opt_in"));
  // Dismissed, it counts as "Maybe later".
  QTest::keyClick(offer, Qt::Key_Escape);
  ASSERT_EQ(wait(declined), nullptr);
  EXPECT_FALSE(anyDialogShown());

  QFuture<void> accepted = maybeOfferEncryption(&window_, *container_);
  offer = shown<QDialog>("encryption-opt-in-dialog");
  ASSERT_NE(offer, nullptr);
  click(*offer, "encryption-opt-in-set-up");
  EnableEncryptionDialog* enable = shown<EnableEncryptionDialog>("enable-encryption-dialog");
  ASSERT_NE(enable, nullptr);
  EXPECT_FALSE(accepted.isFinished());
  click(*enable, "encryption-not-now");
  ASSERT_EQ(wait(accepted), nullptr);

  QFile sidecar(path_ + QStringLiteral(".pvkeys"));
  ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
  sidecar.close();
  ASSERT_EQ(wait(maybeOfferEncryption(&window_, *container_)), nullptr);
  EXPECT_FALSE(anyDialogShown()) << "an encrypted document";
}

}  // namespace
}  // namespace pv
