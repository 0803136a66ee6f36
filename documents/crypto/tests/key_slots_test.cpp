#include <gtest/gtest.h>

#include <string>

#include "documents/crypto/crypto_params.h"
#include "documents/crypto/pv_keys_container.h"
#include "core/crypto/secret_bytes.h"
#include "documents/crypto/tests/crypto_fakes.h"

namespace pv {
namespace {

using testing::CheapSodium;
using testing::kDowngrade;

const QByteArray kSlotDocumentKey = testing::repeated(0x5a, 32);
const QByteArray kSlotPassword = "hunter2 hunter2";
const QByteArray kOtherPassword = "not the password";
const QByteArray kSlotRecoveryCode = testing::repeated(0x07, 15);
const DocumentId kSlotDocumentId{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string paramsRefusal(int version) {
  return "unsupported Argon2id params version " + std::to_string(version) +
         " (this build recognizes versions [1, 2])" + kDowngrade;
}

TEST(CryptoParams, KnowsVersionsOneAndTwoOnly) {
  for (int version = 0; version < 256; ++version) {
    SCOPED_TRACE(version);
    const auto v = static_cast<std::uint8_t>(version);
    if (version == 1 || version == 2) {
      EXPECT_EQ(CryptoParams::argon2idMemLimitBytesForVersion(v), version == 1 ? 134217728U : 536870912U);
      EXPECT_NO_THROW(CryptoParams::assertKnownArgon2idParamsVersion(v));
      continue;
    }
    try {
      (void)CryptoParams::argon2idMemLimitBytesForVersion(v);
      ADD_FAILURE() << "mapped";
    } catch (const PvKeysException& e) {
      EXPECT_EQ(e.message(), "no memLimit mapping for Argon2id params version " + std::to_string(version));
    }
    try {
      CryptoParams::assertKnownArgon2idParamsVersion(v);
      ADD_FAILURE() << "known";
    } catch (const PvKeysException& e) {
      EXPECT_EQ(e.message(), paramsRefusal(version));
    }
  }
}

TEST(CryptoParams, DerivesWithFourPassesAtTheVersionsMemory) {
  CheapSodium cheap;
  const KdfSalt salt{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  const SecretBytes one = deriveKeyArgon2id(cheap.sodium, 1, kSlotPassword, salt);
  const SecretBytes two = deriveKeyArgon2id(cheap.sodium, 2, kSlotPassword, salt);
  EXPECT_EQ(one.size(), 32U);
  EXPECT_FALSE(one.equals(two.view()));
  const auto calls = cheap.hash->calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].memLimitBytes, 134217728U);
  EXPECT_EQ(calls[1].memLimitBytes, 536870912U);
  EXPECT_EQ(calls[0].opsLimit, 4U);
  EXPECT_EQ(calls[1].opsLimit, 4U);

  // Refused before anything is derived.
  EXPECT_THROW((void)deriveKeyArgon2id(cheap.sodium, 3, kSlotPassword, salt), PvKeysException);
  const std::array<unsigned char, 15> shortSalt{};
  EXPECT_THROW((void)deriveKeyArgon2id(cheap.sodium, 2, kSlotPassword, shortSalt), ArgumentValueError);
  EXPECT_EQ(cheap.hash->calls().size(), 2U);
}

struct SlotShape {
  SlotType type;
  std::uint8_t kdf = 2;
  std::uint8_t wrap = 1;
  QByteArray secret;  // what the slot is sealed under
};

// A container of the given slots, each sealed the way the writer seals, but
// with any type, parameter version and wrap byte. A slot with an unknown
// parameter version gets 48 random bytes, as nothing could seal it.
PvKeysContainer sealed(const Sodium& sodium, const QList<SlotShape>& shapes) {
  QList<KeySlot> made;
  for (const SlotShape& shape : shapes) {
    KeySlot slot;
    slot.slotType = shape.type;
    slot.kdfParamsVersion = shape.kdf;
    slot.wrapAlgId = shape.wrap;
    sodium.randomBytes(slot.salt);
    sodium.randomBytes(slot.nonce);
    made.append(slot);
  }
  const QByteArray ad = PvKeysContainer(kSlotDocumentId, made).associatedData();
  for (qsizetype i = 0; i < made.size(); ++i) {
    KeySlot& slot = made[i];
    if (slot.kdfParamsVersion == 1 || slot.kdfParamsVersion == 2) {
      const SecretBytes key = deriveKeyArgon2id(sodium, slot.kdfParamsVersion, shapes[i].secret, slot.salt);
      slot.wrappedKey = sodium.sealXChaCha20Poly1305(kSlotDocumentKey, ad, slot.nonce, key.span());
    } else {
      slot.wrappedKey = QByteArray(48, '\0');
      sodium.randomBytes({reinterpret_cast<unsigned char*>(slot.wrappedKey.data()), 48});
    }
  }
  return PvKeysContainer(kSlotDocumentId, made);
}

std::string opened(const Sodium& sodium, const PvKeysContainer& container, QByteArrayView secret, SlotType type) {
  try {
    return unwrapDocumentKey(sodium, container, secret, type).equals(kSlotDocumentKey) ? "opens" : "gives another key";
  } catch (const DecryptionFailedException&) {
    return "fails";
  } catch (const PvKeysException& e) {
    return e.message();
  }
}

TEST(KeySlots, OpenTheFirstSlotOfTheTypeWhateverTheRest) {
  const std::string noPassword = "no SlotType.password slot present in this .pvkeys container";
  const std::string noRecovery = "no SlotType.recoveryCode slot present in this .pvkeys container";
  struct Case {
    const char* name;
    QList<SlotShape> shapes;
    std::string password, recovery;
    std::size_t passwordMemLimit;  // what opening the password slot derives with; 0 for nothing
  };
  const Case cases[] = {
      {"version 1 parameters",
       {{SlotType::password, 1, 1, kSlotPassword}, {SlotType::recoveryCode, 1, 1, kSlotRecoveryCode}},
       "opens", "opens", 134217728},
      {"wrap id 2", {{SlotType::password, 2, 2, kSlotPassword}, {SlotType::recoveryCode, 2, 2, kSlotRecoveryCode}},
       "opens", "opens", 536870912},
      {"version 3 reads but does not open",
       {{SlotType::password, 3, 1, kSlotPassword}, {SlotType::recoveryCode, 2, 1, kSlotRecoveryCode}},
       paramsRefusal(3), "opens", 0},
      {"recovery slot first",
       {{SlotType::recoveryCode, 2, 1, kSlotRecoveryCode}, {SlotType::password, 2, 1, kSlotPassword}},
       "opens", "opens", 536870912},
      {"a cloud-escrow slot beside a password slot",
       {{SlotType::cloudEscrow, 2, 1, "escrow"}, {SlotType::password, 2, 1, kSlotPassword}}, "opens", noRecovery,
       536870912},
      {"device slots are kept and skipped",
       {{SlotType::device, 2, 1, "device"}, {SlotType::device, 9, 2, "device"},
        {SlotType::password, 1, 2, kSlotPassword}},
       "opens", noRecovery, 134217728},
      // Only the first slot of a type is tried.
      {"a second password slot is never tried",
       {{SlotType::password, 2, 1, kOtherPassword}, {SlotType::password, 2, 1, kSlotPassword}}, "fails", noRecovery,
       536870912},
      {"no slots", {}, noPassword, noRecovery, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CheapSodium cheap;
    const PvKeysContainer built = sealed(cheap.sodium, c.shapes);
    const PvKeysContainer read = PvKeysContainer::deserialize(built.serialize());
    EXPECT_EQ(read, built);
    const std::size_t before = cheap.hash->calls().size();
    EXPECT_EQ(opened(cheap.sodium, read, kSlotPassword, SlotType::password), c.password);
    const auto calls = cheap.hash->calls();
    if (c.passwordMemLimit == 0) {
      EXPECT_EQ(calls.size(), before);
    } else {
      ASSERT_EQ(calls.size(), before + 1);
      EXPECT_EQ(calls.back().memLimitBytes, c.passwordMemLimit);
    }
    EXPECT_EQ(opened(cheap.sodium, read, kSlotRecoveryCode, SlotType::recoveryCode), c.recovery);
  }
}

TEST(KeySlots, ALoneCloudEscrowSlotIsRefused) {
  CheapSodium cheap;
  const QByteArray lone = sealed(cheap.sodium, {{SlotType::cloudEscrow, 2, 1, "escrow"}}).serialize();
  try {
    (void)PvKeysContainer::deserialize(lone);
    ADD_FAILURE() << "read";
  } catch (const PvKeysException& e) {
    EXPECT_EQ(e.message(),
              "a cloud-escrow (E) slot may never be the sole slot in a .pvkeys container — hard-fail per CRYPTO_SPEC "
              "§10.1/F2");
  }
  const QByteArray two =
      sealed(cheap.sodium, {{SlotType::cloudEscrow, 2, 1, "escrow"}, {SlotType::cloudEscrow, 2, 1, "escrow"}})
          .serialize();
  EXPECT_EQ(PvKeysContainer::deserialize(two).keySlots().size(), 2);
}

TEST(KeySlots, AHandMadeContainerIsCheckedWhenOpened) {
  CheapSodium cheap;
  struct Case {
    std::uint8_t kdf, wrap;
    std::string expected;
  };
  // The parameter version is checked before the wrap id, both before any
  // derivation.
  const Case cases[] = {{2, 0, "unknown wrap algorithm id 0" + kDowngrade},
                        {1, 3, "unknown wrap algorithm id 3" + kDowngrade},
                        {0, 7, paramsRefusal(0)},
                        {255, 255, paramsRefusal(255)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    KeySlot slot;
    slot.kdfParamsVersion = c.kdf;
    slot.wrapAlgId = c.wrap;
    slot.wrappedKey = QByteArray(48, 'x');
    EXPECT_EQ(opened(cheap.sodium, PvKeysContainer(kSlotDocumentId, {slot}), kSlotPassword, SlotType::password),
              c.expected);
  }
  EXPECT_TRUE(cheap.hash->calls().empty());
}

TEST(PvKeysLimits, HoldWhatOneByteCountsAndNoMore) {
  KeySlot full;
  full.slotType = SlotType::device;
  full.kdfParamsVersion = 200;
  full.wrapAlgId = 2;
  full.wrappedKey = QByteArray(255, '\x80');
  const PvKeysContainer largest(kSlotDocumentId, QList<KeySlot>(255, full));
  const QByteArray file = largest.serialize();
  EXPECT_EQ(file.size(), 24 + 255 * (44 + 255));
  EXPECT_EQ(PvKeysContainer::deserialize(file), largest);

  struct Case {
    qsizetype slotCount, wrappedBytes;
    const char* field;
    const char* value;
  };
  const Case cases[] = {{256, 48, "slots.count", "256"}, {2, 256, "wrappedKey.length", "256"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    KeySlot slot;
    slot.wrappedKey = QByteArray(c.wrappedBytes, 'k');
    try {
      (void)PvKeysContainer(kSlotDocumentId, QList<KeySlot>(c.slotCount, slot));
      ADD_FAILURE() << "made";
    } catch (const ArgumentValueError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.value(), c.value);
    }
  }
}

}  // namespace
}  // namespace pv
