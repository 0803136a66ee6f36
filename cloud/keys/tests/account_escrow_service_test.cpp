#include "cloud/keys/services/account_escrow_service.h"

#include <gtest/gtest.h>

#include "cloud/keys/escrow/key_escrow.h"
#include "cloud/keys/tests/recovery_fixture.h"
#include "core/crypto/recovery_code.h"
#include "database/tests/qt_printing.h"

namespace pv {
namespace {

using testsupport::awaited;
using Fault = testing::FakeDocumentStore::Fault;

const QString kPending = QStringLiteral("pv_sync.recovery_code_pending.u1");

class AccountEscrowServiceTest : public testsupport::RecoveryFixture {
 protected:
  void removeEscrows() {
    for (const char* collection : {"recovery_wrapped_privkey", "recovery_wrapped_anchor", "recovery_wrapped_cabinet"}) {
      store.removeDocument(under(std::string(collection) + "/1"));
    }
  }
  [[nodiscard]] QString otherCode() const { return encodeRecoveryCode(QByteArray(32, '\x11')); }
  [[nodiscard]] AccountPrivkeyRecoveryResult restore(const QString& typed) {
    return awaited(myEscrow.restoreAccountPrivkeyViaRecoveryCode(typed, accountKeys, kUid, buffers()));
  }
  static QString reasonOf(const AccountPrivkeyRecoveryResult& result) {
    const auto* refused = std::get_if<AccountPrivkeyRecoveryQuarantined>(&result);
    return refused ? refused->reason : QStringLiteral("<recovered>");
  }
};

TEST_F(AccountEscrowServiceTest, EnrolmentCommitsTheThreeEscrowsAtOnceAndKeepsTheCodeUntilItWasShown) {
  ASSERT_EQ(code.size(), 63);
  EXPECT_EQ(lastBatch(), (std::vector<std::string>{
                             "set recovery_wrapped_privkey/1 [v,kdfParamsVersion,keyVersion,salt,wrapped,mac,used,createdAt]",
                             "set recovery_wrapped_anchor/1 [v,kdfParamsVersion,keyVersion,salt,wrapped,mac,used,createdAt]",
                             "set recovery_wrapped_cabinet/1 [v,kdfParamsVersion,keyVersion,salt,wrapped,mac,used,createdAt]"}));
  EXPECT_EQ(lostKeychain.items().at(kPending), code);
  for (const testing::PasswordHashCall& call : hash->calls()) EXPECT_NE(call.thread, std::this_thread::get_id());

  // Not yet confirmed (the screen may have crashed): the same code again,
  // and nothing written.
  const int commits = store.requests(testing::FakeDocumentStore::kCommit);
  EXPECT_EQ(enrol(), code);
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);

  awaited(lostEscrow.confirmRecoveryCodeShown(kUid));
  EXPECT_EQ(lostKeychain.items().count(kPending), 0U);
  EXPECT_EQ(enrol(), QString()) << "escrows exist: no code is minted over them";
  EXPECT_EQ(store.requests(testing::FakeDocumentStore::kCommit), commits);
}

TEST_F(AccountEscrowServiceTest, AFailedCommitWritesNoEscrowAndTheRetryCommitsTheKeptCode) {
  removeEscrows();
  store.failNext(Fault{Fault::Kind::serverError, {}, 403}, 1, testing::FakeDocumentStore::kCommit);
  EXPECT_THROW((void)enrol(), std::exception);
  for (const char* collection : {"recovery_wrapped_privkey/1", "recovery_wrapped_anchor/1", "recovery_wrapped_cabinet/1"}) {
    EXPECT_FALSE(stored(collection).has_value()) << collection;
  }
  EXPECT_EQ(lostKeychain.items().at(kPending), code);

  EXPECT_EQ(enrol(), code);
  EXPECT_TRUE(std::holds_alternative<AccountPrivkeyRecovered>(restore(code)));
}

TEST_F(AccountEscrowServiceTest, AKeptCodeThatOpensNoEscrowIsDroppedAndNothingIsHandedOut) {
  awaited(mine.kv->write(kPending, otherCode()));
  EXPECT_EQ(awaited(myEscrow.ensureRecoveryCodeEnrolled(1, others.account().secretKey, cabinetKey, 1, anchorKey, 1,
                                                        kUid)),
            std::nullopt);
  EXPECT_EQ(mine.items().count(kPending), 0U);
}

TEST_F(AccountEscrowServiceTest, TheCodeIsReadAsTypedAndAnOlderEscrowOpensUnderItsOwnCode) {
  // A newer escrow (version 2) under another code, published at version 2.
  const SecretBytes newer = SecretBytes::copyOf(QByteArray(32, '\x22'));
  const SecretBytes newerCode = SecretBytes::copyOf(QByteArray(32, '\x11'));
  // Minted here on the test's thread, with a hash that allows it.
  const Sodium minting(std::make_shared<const SodiumSecureRandom>(), std::make_shared<testing::RecordingPasswordHash>());
  const auto blob = [&](const SecretBytes& key, KeyEscrowPurpose purpose) {
    return mintKeyEscrowBlob(minting, key, 2, purpose, newerCode);
  };
  awaited(escrow->createRecoveryWrappedBlobs(blob(newer, KeyEscrowPurpose::accountPrivkey),
                                             blob(anchorKey, KeyEscrowPurpose::anchor),
                                             blob(cabinetKey, KeyEscrowPurpose::cabinet), kNow, kUid));
  QString sloppy = code.toLower();
  sloppy.remove(QLatin1Char('-'));
  QString wrongCheck = code;
  wrongCheck[62] = wrongCheck[62] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');

  struct Case {
    const char* name;
    QString typed;
    std::optional<std::int64_t> version;  // restored
    QString reason;
  };
  const Case cases[] = {
      {"the old code, typed loosely", sloppy, 1, {}},
      {"the newer code, nothing published at 2", otherCode(), std::nullopt, recovery_reason::noPublishedKey(2)},
      {"a wrong check character", wrongCheck, std::nullopt, QString::fromUtf8(recovery_reason::kMalformedCode)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    collected.clear();
    const int requests = store.requests();
    const AccountPrivkeyRecoveryResult result = restore(c.typed);
    if (c.version) {
      const auto* recovered = std::get_if<AccountPrivkeyRecovered>(&result);
      ASSERT_NE(recovered, nullptr) << reasonOf(result).toStdString();
      EXPECT_EQ(recovered->accountKeyVersion, *c.version);
      EXPECT_TRUE(recovered->privateKey->equals(others.account().secretKey.view()));
      EXPECT_TRUE(recovered->anchorKey->equals(anchorKey.view()));
      EXPECT_TRUE(recovered->cabinetKey->equals(cabinetKey.view()));
      EXPECT_EQ(recovered->anchorKeyVersion, 1);
      EXPECT_EQ(recovered->cabinetKeyVersion, 1);
      EXPECT_TRUE(usedFlag("recovery_wrapped_privkey") && usedFlag("recovery_wrapped_anchor") &&
                  usedFlag("recovery_wrapped_cabinet"));
      EXPECT_FALSE(usedFlag("recovery_wrapped_privkey", 2));
    } else {
      EXPECT_EQ(reasonOf(result), c.reason);
      EXPECT_TRUE(collectedAllZero());
    }
    if (c.reason == QLatin1String(recovery_reason::kMalformedCode)) {
      EXPECT_EQ(store.requests(), requests) << "refused before any cloud call";
    }
  }
  for (const testing::PasswordHashCall& call : hash->calls()) EXPECT_NE(call.thread, std::this_thread::get_id());
}

TEST_F(AccountEscrowServiceTest, AFailureOfTheStoreWipesWhatWasRestoredAndPassesOn) {
  store.failNext(Fault{Fault::Kind::serverError, {}, 403}, 1, testing::FakeDocumentStore::kGet);
  EXPECT_THROW((void)restore(code), RestTransportFailure);
  ASSERT_FALSE(collected.empty());
  EXPECT_TRUE(collectedAllZero());
  EXPECT_FALSE(usedFlag("recovery_wrapped_privkey"));
}

TEST_F(AccountEscrowServiceTest, ADocumentKeyEscrowIsOpenedOnlyUnderAValidAnchorMac) {
  const AccountDekEscrow sealed = wrapDekToAccount(*sodium, dek, kDoc, others.account().publicKey, kUid);
  const QByteArray mac = mintDekEscrowAnchorMac(*sodium, 1, kDoc, anchorKey, sealed.sealed, kUid);
  const QString sealedText = QString::fromLatin1(sealed.sealed.toBase64());
  const QString macText = QString::fromLatin1(mac.toBase64());
  QByteArray badMac = mac;
  badMac[3] = static_cast<char>(badMac[3] ^ 1);
  enum class Want { none, unwrapped, forged, unanchored };
  struct Case {
    const char* name;
    std::optional<FirestoreFields> escrowAt1;
    std::int64_t anchorVersion;
    Want want;
  };
  const Case cases[] = {
      {"no escrow", std::nullopt, 1, Want::none},
      {"valid", FirestoreFields{{"dekVersion", 1}, {"sealed", sealedText}, {"anchorMac", macText}, {"anchorKeyVersion", 1}},
       1, Want::unwrapped},
      {"an old escrow without a MAC", FirestoreFields{{"dekVersion", 1}, {"sealed", sealedText}}, 1, Want::unanchored},
      {"a MAC that fails",
       FirestoreFields{{"dekVersion", 1},
                       {"sealed", sealedText},
                       {"anchorMac", QString::fromLatin1(badMac.toBase64())},
                       {"anchorKeyVersion", 1}},
       1, Want::forged},
      {"another DEK version inside",
       FirestoreFields{{"dekVersion", 2}, {"sealed", sealedText}, {"anchorMac", macText}, {"anchorKeyVersion", 1}}, 1,
       Want::forged},
      {"another anchor key version than held",
       FirestoreFields{{"dekVersion", 1}, {"sealed", sealedText}, {"anchorMac", macText}, {"anchorKeyVersion", 1}}, 2,
       Want::forged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.removeDocument(under("documents/doc-1/dek_escrow/1"));
    if (c.escrowAt1) put("documents/doc-1/dek_escrow/1", *c.escrowAt1);
    const SharedAccountDekRestore result = awaited(myEscrow.restoreDekFromAccount(
        others.account().publicKey, others.account().secretKey, 1, kDoc, anchorKey, c.anchorVersion, kUid));
    switch (c.want) {
      case Want::none:
        EXPECT_EQ(result, nullptr);
        break;
      case Want::unwrapped: {
        ASSERT_NE(result, nullptr);
        const auto* opened = std::get_if<AccountDekUnwrapped>(result.get());
        ASSERT_NE(opened, nullptr);
        EXPECT_TRUE(opened->dek.equals(dek.view()));
        break;
      }
      case Want::forged:
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(std::holds_alternative<AccountDekAnchorForged>(*result));
        break;
      case Want::unanchored:
        ASSERT_NE(result, nullptr);
        EXPECT_TRUE(std::holds_alternative<AccountDekUnanchored>(*result));
        break;
    }
  }
}

}  // namespace
}  // namespace pv
