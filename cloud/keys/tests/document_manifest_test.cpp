#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "cloud/keys/manifest/document_manifest.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "core/error.h"
#include "core/testing/counting_random.h"

namespace pv {
namespace {

const Sodium& sodium() {
  static const Sodium instance(std::make_shared<CountingRandom>(), std::make_shared<SodiumPasswordHash>());
  return instance;
}

const QString kUser = QStringLiteral("user-1");

QByteArray be32(qsizetype value) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[3 - i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return out;
}
QByteArray text(const QByteArray& utf8) { return be32(utf8.size()) + utf8; }

RevokedDevice revoked(const char* id, const char* fp, std::int64_t version) {
  return {QString::fromLatin1(id), QString::fromLatin1(fp), version};
}

QList<ManifestEntry> twoEntries() {
  return {{QStringLiteral("doc-a"), 1}, {QStringLiteral("doc-b"), 3}};
}

TEST(DocumentManifest, MessageIsTheLabelledFieldsWithDecimalIntegers) {
  const QByteArray message = buildManifestMessage({{QStringLiteral("d\u00e9"), 12}}, 7, 0,
                                                  {revoked("x", "ff", 5)}, QStringLiteral("signer"), kUser);
  EXPECT_EQ(message, text("pennyvane/document-manifest/v3") + text("user-1") + text("7") + text("0") + text("1") +
                         text("d\xc3\xa9") + text("12") + text("signer") + text("1") + text("x") + text("ff") +
                         text("5"));
}

TEST(DocumentManifest, SigningRefusesBrokenLimits) {
  const KeyPair signer = sodium().signKeyPair();
  const QList<RevokedDevice> none;
  QList<RevokedDevice> many;
  for (int i = 0; i < 33; ++i) many << revoked("d", QByteArray::number(100 + i).constData(), 1);
  QList<ManifestEntry> six;
  for (int i = 0; i < 6; ++i) six << ManifestEntry{QStringLiteral("doc-%1").arg(i), 1};
  const std::string order = "must be strictly increasing by documentUid (canonical ordering, not insertion order)";
  struct Case {
    const char* what;
    QList<ManifestEntry> entries;
    QList<RevokedDevice> revokedDevices;
    std::int64_t epoch;
    std::string field;
    std::string rule;
  };
  const Case cases[] = {
      {"no entries", {}, none, 0, "entries.length", "must be 1..5 (the D-016 fair-use cap)"},
      {"six entries", six, none, 0, "entries.length", "must be 1..5 (the D-016 fair-use cap)"},
      {"b before a", {{QStringLiteral("b"), 1}, {QStringLiteral("a"), 1}}, none, 0, "entries", order},
      {"one uid twice", {{QStringLiteral("a"), 1}, {QStringLiteral("a"), 2}}, none, 0, "entries", order},
      {"33 revoked devices", twoEntries(), many, 0, "revokedDevices.length", "must be 0..32 (the D-110 cap)"},
      {"a negative epoch", twoEntries(), none, -1, "reAnchorEpoch", "must be 0..999999999"},
      {"an epoch past the cap", twoEntries(), none, 1000000000, "reAnchorEpoch", "must be 0..999999999"},
      {"the limits themselves", six.first(5), many.first(32), 999999999, "", ""},
      {"a before b", {{QStringLiteral("a"), 1}, {QStringLiteral("b"), 1}}, none, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      const DocumentManifest manifest = signDocumentManifest(sodium(), c.entries, 4, c.epoch, c.revokedDevices,
                                                             QStringLiteral("dev"), signer.secretKey, kUser);
      EXPECT_EQ(c.field, "") << "signed";
      EXPECT_TRUE(verifyDocumentManifest(sodium(), manifest, signer.publicKey, kUser));
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.rule(), c.rule);
    }
  }
}

// A manifest verifies only unchanged, for its own user, under its signer's
// key; a bad key or signature size is false, not an error.
TEST(DocumentManifest, VerificationRefusesTamperedReplayedMovedAndForeignManifests) {
  const KeyPair signer = sodium().signKeyPair();
  const KeyPair other = sodium().signKeyPair();
  const QList<RevokedDevice> devices = {revoked("gone-1", "aa", 2), revoked("gone-2", "bb", 3)};
  const auto sign = [&](std::int64_t version, const KeyPair& by) {
    return signDocumentManifest(sodium(), twoEntries(), version, 1, devices, QStringLiteral("dev-1"), by.secretKey,
                                kUser);
  };
  const DocumentManifest manifest = sign(5, signer);
  const auto altered = [&](const std::function<void(DocumentManifest&)>& change) {
    DocumentManifest copy = manifest;
    change(copy);
    return copy;
  };
  const DocumentManifest next = sign(6, signer);
  struct Case {
    const char* what;
    DocumentManifest manifest;
    QString user;
    QByteArray key;
    bool verifies;
  };
  const Case cases[] = {
      {"as signed", manifest, kUser, signer.publicKey, true},
      {"another user", manifest, QStringLiteral("user-2"), signer.publicKey, false},
      {"an entry's uid", altered([](auto& m) { m.entries[0].documentUid = QStringLiteral("doc-0"); }), kUser,
       signer.publicKey, false},
      {"an entry's DEK version", altered([](auto& m) { m.entries[1].dekVersion = 4; }), kUser, signer.publicKey,
       false},
      {"an entry dropped", altered([](auto& m) { m.entries.removeLast(); }), kUser, signer.publicKey, false},
      {"the epoch", altered([](auto& m) { m.reAnchorEpoch = 2; }), kUser, signer.publicKey, false},
      {"the signer", altered([](auto& m) { m.signerDeviceId = QStringLiteral("dev-2"); }), kUser, signer.publicKey,
       false},
      {"a revoked device's id", altered([](auto& m) { m.revokedDevices[0].deviceId = QStringLiteral("x"); }), kUser,
       signer.publicKey, false},
      {"a revoked device's fingerprint",
       altered([](auto& m) { m.revokedDevices[1].signKeyFingerprint = QStringLiteral("cc"); }), kUser,
       signer.publicKey, false},
      {"a revoked device's version", altered([](auto& m) { m.revokedDevices[1].revokedAtManifestVersion = 4; }),
       kUser, signer.publicKey, false},
      {"a revoked device dropped", altered([](auto& m) { m.revokedDevices.removeFirst(); }), kUser,
       signer.publicKey, false},
      {"version 5's signature on version 6", altered([](auto& m) { m.manifestVersion = 6; }), kUser,
       signer.publicKey, false},
      {"version 6's signature on version 5", altered([&](auto& m) { m.signature = next.signature; }), kUser,
       signer.publicKey, false},
      {"another device's key", manifest, kUser, other.publicKey, false},
      {"signed by another device", sign(5, other), kUser, signer.publicKey, false},
      {"a key of 31 bytes", manifest, kUser, signer.publicKey.first(31), false},
      {"an empty key", manifest, kUser, QByteArray(), false},
      {"a signature of 63 bytes", altered([](auto& m) { m.signature.chop(1); }), kUser, signer.publicKey, false},
      {"no signature", altered([](auto& m) { m.signature.clear(); }), kUser, signer.publicKey, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(verifyDocumentManifest(sodium(), c.manifest, c.key, c.user), c.verifies);
  }
}

TEST(DocumentManifest, SignKeyFingerprintIsTheHexOfTheKeysHash) {
  const QByteArray key(32, '\x42');
  const QString hex = signKeyFingerprintHex(sodium(), key);
  EXPECT_EQ(hex, QString::fromLatin1(sodium().blake2b(32, key).toHex()));
  EXPECT_EQ(hex.size(), 64);
  EXPECT_EQ(hex, hex.toLower());
  EXPECT_THROW((void)signKeyFingerprintHex(sodium(), key.first(31)), ArgumentError);
}

TEST(RevokedDevices, UnionKeepsEachDeviceAndKeyAtItsEarliestVersionInOrder) {
  const RevokedDevicesUnion merged =
      unionRevokedDevices({revoked("d", "f1", 5), revoked("c", "f9", 8)}, {revoked("d", "f2", 9), revoked("a", "f", 7)},
                          {revoked("d", "f1", 3), revoked("c", "f9", 8)});
  const auto* ok = std::get_if<RevokedDevicesUnionOk>(&merged);
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->devices, (QList<RevokedDevice>{revoked("a", "f", 7), revoked("c", "f9", 8), revoked("d", "f1", 3),
                                              revoked("d", "f2", 9)}));

  // The added device at an earlier version than the basis wins too.
  const auto earlier =
      std::get<RevokedDevicesUnionOk>(unionRevokedDevices({revoked("d", "f", 5)}, {revoked("d", "f", 2)}, {}));
  EXPECT_EQ(earlier.devices, QList<RevokedDevice>{revoked("d", "f", 2)});

  QList<RevokedDevice> many;
  for (int i = 0; i < 33; ++i) many << revoked(QByteArray::number(100 + i).constData(), "f", 1);
  const RevokedDevicesUnion full = unionRevokedDevices(many.first(20), many.sliced(20), {});
  ASSERT_TRUE(std::holds_alternative<RevokedDevicesUnionFull>(full));
  EXPECT_EQ(std::get<RevokedDevicesUnionFull>(full).devices, many);
  EXPECT_THROW((void)signDocumentManifest(sodium(), twoEntries(), 1, 0, many, QStringLiteral("dev"),
                                          sodium().signKeyPair().secretKey, kUser),
               ArgumentError);
}

TEST(RevokedDevices, EqualityHashAndDigest) {
  EXPECT_EQ(revoked("d", "f", 1), revoked("d", "f", 1));
  EXPECT_NE(revoked("d", "f", 1), revoked("d", "f", 2));
  EXPECT_EQ(qHash(revoked("d", "f", 1)), qHash(revoked("d", "f", 1)));
  EXPECT_NE(qHash(revoked("d", "f", 1)), qHash(revoked("d", "g", 1)));

  EXPECT_EQ(revokedDevicesDigest(sodium(), {}),
            sodium().blake2b(32, text("pennyvane/revoked-devices-digest/v1") + text("0")));
  EXPECT_EQ(revokedDevicesDigest(sodium(), {revoked("d", "ab", 12)}),
            sodium().blake2b(32, text("pennyvane/revoked-devices-digest/v1") + text("1") + text("d") + text("ab") +
                                     text("12")));
  EXPECT_NE(revokedDevicesDigest(sodium(), {revoked("d", "ab", 12)}),
            revokedDevicesDigest(sodium(), {revoked("d", "ab", 13)}));
}

}  // namespace
}  // namespace pv
