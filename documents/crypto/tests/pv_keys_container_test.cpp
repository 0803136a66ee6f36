#include "documents/crypto/pv_keys_container.h"

#include <gtest/gtest.h>

#include <string>

#include "documents/crypto/crypto_params.h"
#include "core/crypto/secret_bytes.h"
#include "documents/crypto/tests/crypto_fakes.h"

namespace pv {
namespace {

using testing::bytesFrom;
using testing::CheapSodium;
using testing::kDowngrade;

QByteArray sequence(int first, qsizetype count) {
  QByteArray out;
  for (qsizetype i = 0; i < count; ++i) out.append(static_cast<char>(first + i));
  return out;
}

const QByteArray kDocumentId = sequence(0xD0, 16);
const QByteArray kDocumentKey = sequence(0xA0, 32);
const QByteArray kPassword = QByteArray("Tr0ub4dor & 3 \xC3\xA9t\xC3\xA9");
const QByteArray kRecoveryCode = sequence(0x31, 15);

const std::string kTruncated = "truncated .pvkeys container";
const std::string kBadMagic = "bad .pvkeys magic — not an PVKEYS file";
const std::string kNoPassword = "no SlotType.password slot present in this .pvkeys container";
const std::string kNoRecovery = "no SlotType.recoveryCode slot present in this .pvkeys container";

// The file of kDocumentId, kDocumentKey, kPassword and kRecoveryCode with the
// counting random bytes and the real Argon2id at 512 MiB.
const QByteArray kGolden = QByteArray::fromHex(
    "50564b45595302"  // magic, version
    "d0d1d2d3d4d5d6d7d8d9dadbdcdddedf02"  // documentId, two slots
    "01020102030405060708090a0b0c0d0e0f1001"  // password slot: type, params, salt, wrap
    "1112131415161718191a1b1c1d1e1f20212223242526272830"  // nonce, length
    "a28a1cdc953fd21b296f6d33d5e76a96a11d29d4720860bb"
    "4338ff14911611bc29fb3274d5540cf72a74343a322aff13"
    "0302292a2b2c2d2e2f30313233343536373801"  // recovery slot: type, params, salt, wrap
    "393a3b3c3d3e3f404142434445464748494a4b4c4d4e4f5030"  // nonce, length
    "123aef84d056992b6cb70f31a0751b5e001d8ce73db5f47d"
    "a795fd22bece587a4a0fb39e9bfa4d5d1e378a74b6859642");

QByteArray builtFile(const Sodium& sodium) {
  return buildPvKeysContainer(sodium, kDocumentId, kDocumentKey, kPassword, kRecoveryCode).serialize();
}

std::string openOutcome(const Sodium& sodium, const PvKeysContainer& container, QByteArrayView secret,
                        SlotType type) {
  try {
    const SecretBytes key = unwrapDocumentKey(sodium, container, secret, type);
    return key.equals(kDocumentKey) ? "opens" : "gives another key";
  } catch (const DecryptionFailedException&) {
    return "fails";
  } catch (const PvKeysException& e) {
    return e.message();
  }
}

// What reading the bytes and opening both slots gives, in words.
std::string outcome(const Sodium& sodium, QByteArrayView bytes) {
  try {
    const PvKeysContainer container = PvKeysContainer::deserialize(bytes);
    return "password " + openOutcome(sodium, container, kPassword, SlotType::password) + "; recovery " +
           openOutcome(sodium, container, kRecoveryCode, SlotType::recoveryCode);
  } catch (const PvKeysException& e) {
    return e.message();
  }
}

std::string both(const std::string& password, const std::string& recovery) {
  return "password " + password + "; recovery " + recovery;
}

QByteArray withByte(QByteArray bytes, qsizetype offset, int value) {
  bytes[offset] = static_cast<char>(value);
  return bytes;
}

// Offsets in the file this build writes.
constexpr qsizetype kSlotBytes = 92;
constexpr qsizetype kSlotStart[] = {24, 24 + kSlotBytes};
constexpr qsizetype kType = 0, kKdf = 1, kSalt = 2, kWrap = 18, kNonce = 19, kLength = 43, kWrapped = 44;

TEST(PvKeysGolden, CountingRandomBytesGiveTheKnownFileAndBothSecretsOpenIt) {
  const Sodium sodium = testing::realSodiumWithCountingRandom();
  const QByteArray file = builtFile(sodium);
  EXPECT_EQ(file.toHex().toStdString(), kGolden.toHex().toStdString());

  const PvKeysContainer read = PvKeysContainer::deserialize(kGolden);
  EXPECT_EQ(read.serialize(), kGolden);
  EXPECT_EQ(openOutcome(sodium, read, kPassword, SlotType::password), "opens");
  EXPECT_EQ(openOutcome(sodium, read, kRecoveryCode, SlotType::recoveryCode), "opens");
}

TEST(PvKeysBuild, WrapsTheKeyInAPasswordSlotThenARecoverySlot) {
  CheapSodium cheap;
  const PvKeysContainer built = buildPvKeysContainer(cheap.sodium, kDocumentId, kDocumentKey, kPassword, kRecoveryCode);
  const QByteArray file = built.serialize();
  ASSERT_EQ(file.size(), 208);
  EXPECT_EQ(file.first(7), QByteArray("PVKEYS\x02"));
  EXPECT_EQ(file.mid(7, 16), kDocumentId);
  EXPECT_EQ(file[23], 2);
  // Salts and nonces come from the random source in the order password salt,
  // password nonce, recovery salt, recovery nonce.
  const QByteArray stream = sequence(1, 80);
  const QByteArray expectedSalts[] = {stream.mid(0, 16), stream.mid(40, 16)};
  const QByteArray expectedNonces[] = {stream.mid(16, 24), stream.mid(56, 24)};
  const int expectedTypes[] = {1, 3};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const qsizetype at = kSlotStart[i];
    EXPECT_EQ(file[at + kType], expectedTypes[i]);
    EXPECT_EQ(file[at + kKdf], 2);
    EXPECT_EQ(file.mid(at + kSalt, 16), expectedSalts[i]);
    EXPECT_EQ(file[at + kWrap], 1);
    EXPECT_EQ(file.mid(at + kNonce, 24), expectedNonces[i]);
    EXPECT_EQ(file[at + kLength], 48);
  }
  EXPECT_EQ(PvKeysContainer::deserialize(file), built);

  // One derivation per slot, at version 2's limits, password first.
  const std::vector<testing::HashCall> calls = cheap.hash->calls();
  ASSERT_EQ(calls.size(), 2U);
  EXPECT_EQ(calls[0].secret, kPassword);
  EXPECT_EQ(calls[0].salt, expectedSalts[0]);
  EXPECT_EQ(calls[1].secret, kRecoveryCode);
  EXPECT_EQ(calls[1].salt, expectedSalts[1]);
  for (const testing::HashCall& call : calls) {
    EXPECT_EQ(call.opsLimit, 4U);
    EXPECT_EQ(call.memLimitBytes, 536870912U);
  }

  EXPECT_EQ(outcome(cheap.sodium, file), both("opens", "opens"));
  // Each slot opens only with its own secret.
  EXPECT_EQ(openOutcome(cheap.sodium, built, kRecoveryCode, SlotType::password), "fails");
  EXPECT_EQ(openOutcome(cheap.sodium, built, kPassword, SlotType::recoveryCode), "fails");
  EXPECT_EQ(openOutcome(cheap.sodium, built, QByteArray("Tr0ub4dor & 3 ete"), SlotType::password), "fails");
}

TEST(PvKeysBuild, RefusesWrongSizesInOrder) {
  struct Case {
    qsizetype idBytes, keyBytes, codeBytes;
    const char* field;
    const char* rule;
    const char* value;
  };
  const Case cases[] = {
      {15, 32, 15, "documentId.length", "documentId must be exactly 16 bytes", "15"},
      {17, 31, 14, "documentId.length", "documentId must be exactly 16 bytes", "17"},
      {16, 0, 14, "documentKey.length", "the Document Key must be exactly 32 bytes", "0"},
      {16, 33, 15, "documentKey.length", "the Document Key must be exactly 32 bytes", "33"},
      {16, 32, 16, "recoveryCode.length", "the recovery code must be exactly 15 bytes", "16"},
      {16, 32, 0, "recoveryCode.length", "the recovery code must be exactly 15 bytes", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    CheapSodium cheap;
    try {
      (void)buildPvKeysContainer(cheap.sodium, testing::repeated(1, c.idBytes), testing::repeated(2, c.keyBytes),
                                 kPassword, testing::repeated(3, c.codeBytes));
      ADD_FAILURE() << "built";
    } catch (const ArgumentValueError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.rule(), c.rule);
      EXPECT_EQ(e.value(), c.value);
    }
    EXPECT_TRUE(cheap.hash->calls().empty());
  }
}

TEST(PvKeysRead, EveryShorterPrefixIsTruncatedAndTrailingBytesAreIgnored) {
  CheapSodium cheap;
  const QByteArray file = builtFile(cheap.sodium);
  for (qsizetype length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(outcome(cheap.sodium, file.first(length)), kTruncated);
  }
  const PvKeysContainer whole = PvKeysContainer::deserialize(file);
  EXPECT_EQ(PvKeysContainer::deserialize(file + QByteArray("PVKEYS\x02 and more")), whole);
  EXPECT_EQ(outcome(cheap.sodium, file + QByteArray(300, '\xff')), both("opens", "opens"));
}

TEST(PvKeysRead, ShortAndEmptyHeads) {
  const QByteArray head = QByteArray("PVKEYS\x02") + kDocumentId;
  struct Case {
    const char* name;
    QByteArray bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"five bytes of magic", "PVKEY", kTruncated},
      {"five wrong bytes", "XXXXX", kTruncated},
      {"the magic alone", "PVKEYS", kTruncated},
      {"wrong magic", "PVKEYZ\x02", kBadMagic},
      {"lower-case magic", QByteArray("pvkeys\x02") + kDocumentId + '\0', kBadMagic},
      {"head without a count", head, kTruncated},
      {"no slots", head + '\0', both(kNoPassword, kNoRecovery)},
      {"one slot announced, none there", head + '\1', kTruncated},
  };
  CheapSodium cheap;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(cheap.sodium, c.bytes), c.expected);
  }
  const PvKeysContainer empty = PvKeysContainer::deserialize(head + '\0');
  EXPECT_EQ(empty.version(), 2);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(empty.documentId().data()), 16), kDocumentId);
  EXPECT_TRUE(empty.keySlots().isEmpty());
}

TEST(PvKeysRead, EveryOtherContainerVersionIsAVersionRefusal) {
  CheapSodium cheap;
  const QByteArray file = builtFile(cheap.sodium);
  for (int version = 0; version < 256; ++version) {
    SCOPED_TRACE(version);
    const QByteArray changed = withByte(file, 6, version);
    if (version == 2) {
      EXPECT_NO_THROW((void)PvKeysContainer::deserialize(changed));
      continue;
    }
    try {
      (void)PvKeysContainer::deserialize(changed);
      ADD_FAILURE() << "read";
    } catch (const PvKeysVersionException& e) {
      EXPECT_EQ(e.message(), "unsupported .pvkeys container version " + std::to_string(version) + kDowngrade);
      EXPECT_EQ(std::string(e.what()), "PvKeysException: " + e.message());
    }
    // The version is checked before the length of the rest.
    EXPECT_THROW((void)PvKeysContainer::deserialize(changed.first(7)), PvKeysVersionException);
  }
}

// Byte values of the first slot's type, parameter version and wrap fields,
// each tried in turn on an intact file.
TEST(PvKeysRead, EveryTypeParamsAndWrapByteOfASlot) {
  CheapSodium cheap;
  const QByteArray file = builtFile(cheap.sodium);
  const qsizetype at = kSlotStart[0];
  for (int value = 0; value < 256; ++value) {
    SCOPED_TRACE(value);
    const std::string v = std::to_string(value);
    std::string type;
    switch (value) {
      case 1: type = both("opens", "opens"); break;
      // Another type changes the associated data, so the recovery slot fails too.
      case 2: case 4: type = both(kNoPassword, "fails"); break;
      case 3: type = both(kNoPassword, "fails"); break;
      default: type = "unknown slot type " + v + kDowngrade; break;
    }
    EXPECT_EQ(outcome(cheap.sodium, withByte(file, at + kType, value)), type);

    const std::string params =
        value == 2 ? both("opens", "opens")
        : value == 1 ? both("fails", "fails")
                     : both("unsupported Argon2id params version " + v + " (this build recognizes versions [1, 2])" +
                                kDowngrade,
                            "fails");
    EXPECT_EQ(outcome(cheap.sodium, withByte(file, at + kKdf, value)), params);

    const std::string wrap = value == 1   ? both("opens", "opens")
                             : value == 2 ? both("fails", "fails")
                                          : "unknown wrap algorithm id " + v + kDowngrade;
    EXPECT_EQ(outcome(cheap.sodium, withByte(file, at + kWrap, value)), wrap);
  }
}

// What one flipped bit anywhere in the file does, by the field it lands in.
std::string expectedAfterFlip(qsizetype offset, int bit) {
  const int mask = 1 << bit;
  if (offset < 6) return kBadMagic;
  if (offset == 6) return "unsupported .pvkeys container version " + std::to_string(2 ^ mask) + kDowngrade;
  if (offset < 23) return both("fails", "fails");
  if (offset == 23) return (2 ^ mask) == 0 ? both(kNoPassword, kNoRecovery) : kTruncated;
  const int slot = static_cast<int>((offset - 24) / kSlotBytes);
  const qsizetype field = (offset - 24) % kSlotBytes;
  const int types[] = {1, 3};
  if (field == kType) {
    const int changed = types[slot] ^ mask;
    if (changed < 1 || changed > 4) return "unknown slot type " + std::to_string(changed) + kDowngrade;
    const int other = types[1 - slot];
    const bool hasPassword = changed == 1 || other == 1;
    const bool hasRecovery = changed == 3 || other == 3;
    return both(hasPassword ? "fails" : kNoPassword, hasRecovery ? "fails" : kNoRecovery);
  }
  if (field == kKdf) {
    const std::string refused = "unsupported Argon2id params version " + std::to_string(2 ^ mask) +
                                " (this build recognizes versions [1, 2])" + kDowngrade;
    return slot == 0 ? both(refused, "fails") : both("fails", refused);
  }
  if (field == kWrap) return "unknown wrap algorithm id " + std::to_string(1 ^ mask) + kDowngrade;
  if (field < kLength) return both("fails", "fails");
  if (field >= kWrapped) return slot == 0 ? both("fails", "opens") : both("opens", "fails");
  return {};  // a length byte: see the table below
}

TEST(PvKeysDamage, OneFlippedBitInEveryByte) {
  CheapSodium cheap;
  const QByteArray file = builtFile(cheap.sodium);
  // A changed length moves or cuts what follows; the first slot's shorter
  // lengths make the second slot start inside the first one's sealed bytes.
  struct LengthCase {
    int slot, bit;
    std::string expected;
  };
  const LengthCase lengthCases[] = {
      // Starts at the kdf byte, a device type: its wrap byte is the nonce's first.
      {0, 0, "unknown wrap algorithm id 57" + kDowngrade},
      {0, 1, "unknown slot type 41" + kDowngrade},
      {0, 2, "unknown slot type 43" + kDowngrade},
      {0, 3, "unknown slot type 47" + kDowngrade},
      {0, 4, "unknown slot type 171" + kDowngrade},  // sealed bytes of the first slot
      {0, 5, "unknown slot type 73" + kDowngrade},
      {0, 6, "unknown slot type 90" + kDowngrade},   // sealed bytes of the second slot
      {0, 7, kTruncated},
      {1, 0, kTruncated},
      {1, 1, kTruncated},
      {1, 2, kTruncated},
      {1, 3, kTruncated},
      {1, 4, both("opens", "fails")},
      {1, 5, both("opens", "fails")},
      {1, 6, kTruncated},
      {1, 7, kTruncated},
  };
  for (qsizetype offset = 0; offset < file.size(); ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset << " bit " << bit);
      std::string expected = expectedAfterFlip(offset, bit);
      for (const LengthCase& c : lengthCases) {
        if (offset == kSlotStart[c.slot] + kLength && bit == c.bit) expected = c.expected;
      }
      ASSERT_FALSE(expected.empty());
      EXPECT_EQ(outcome(cheap.sodium, withByte(file, offset, file[offset] ^ (1 << bit))), expected);
    }
  }
}

TEST(PvKeysDamage, SwappedSlotsOpenNeither) {
  CheapSodium cheap;
  const PvKeysContainer built = buildPvKeysContainer(cheap.sodium, kDocumentId, kDocumentKey, kPassword, kRecoveryCode);
  const PvKeysContainer swapped(built.documentId(), {built.keySlots()[1], built.keySlots()[0]});
  EXPECT_EQ(outcome(cheap.sodium, swapped.serialize()), both("fails", "fails"));
}

}  // namespace
}  // namespace pv
