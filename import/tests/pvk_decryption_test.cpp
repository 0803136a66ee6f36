#include <gtest/gtest.h>

#include <zlib.h>

#include <QByteArray>
#include <QString>

#include "import/legacy/pvk/pvk_decryption.h"
#include "import/testing/pvk_writer.h"

namespace pv {
namespace {

using testing::PvkFileRecipe;
using testing::PvkPasswordHash;
using testing::writePvkFile;

const QStringView kPrefix(testing::kTestKeyPrefix);

QByteArray storeBytes(int n) {
  QByteArray out;
  for (int i = 0; i < n; ++i) out.append(static_cast<char>("ledger "[i % 7]));
  return out;
}

std::optional<PvkProblem> problemOf(const QByteArray& file, const PvkSecrets& secrets) {
  try {
    (void)openPvk(file, secrets, kPrefix);
    return std::nullopt;
  } catch (const PvkException& e) {
    return e.problem();
  }
}

// Raw DEFLATE with a zlib header and no trailer.
QByteArray zlibStream(const QByteArray& plain) {
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.constData()),
            static_cast<uLong>(plain.size()), 9);
  out.truncate(static_cast<qsizetype>(size) - 4);
  return out;
}

TEST(PvkDecryption, CounterModeMatchesAnOutsideVectorAndWrapsWithoutCarry) {
  // Made with `openssl enc -aes-256-ecb -nopad` over the three counter blocks
  // FFFFFFFF 10..1B, 00000000 10..1B and 01000000 10..1B.
  const QByteArray keyBytes = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const QByteArray expected = QByteArray::fromHex(
      "ee588489b5aa1aedbd9eca7748386d5ba997c0392654606f2c5885d0b06014e1bbb004d40405dccdc7844fd9865dd2a1");
  PvkHash seed{};
  for (std::size_t i = 0; i < 4; ++i) seed[i] = 0xFF;
  for (std::size_t i = 4; i < 16; ++i) seed[i] = static_cast<unsigned char>(0x0C + i);
  seed[20] = 0x99;  // bytes 16 to 31 play no part in the counter
  const SecretBytes key = SecretBytes::copyOf(keyBytes);
  EXPECT_EQ(aesCtrBrackel(key, seed, QByteArray(40, '\0')), expected.left(40));
  QByteArray data(48, '\x5A');
  const QByteArray once = aesCtrBrackel(key, seed, data);
  EXPECT_EQ(aesCtrBrackel(key, seed, once), data);
}

TEST(PvkDecryption, SqueezedTextAndPasswordHex) {
  const SecretBytes squeezed = utf16LeOfAnsi(u"e\u00E9\u20AC\U0001F600\u0101");
  EXPECT_EQ(squeezed.view(), QByteArray::fromHex("6500e900ac203f003f00"));
  const SecretBytes hex = passwordHex(u"ab\u00E9");
  EXPECT_EQ(textOf(hex), QStringView(u"6162E9"));

  PvkHeader header;
  header.typeAndFlags = 2;
  EXPECT_EQ(textOf(pvkKeyString(header, QStringView(u"HOST"), QStringView(u"pw"), u"123")), QStringView(u"123\t\t"));
  header.typeAndFlags = 2 | PvkHeader::kPasswordBit | PvkHeader::kHostBit;
  EXPECT_EQ(textOf(pvkKeyString(header, QStringView(u"HOST"), QStringView(u"pw"), u"123")),
            QStringView(u"123pw\t\tHOST"));
  EXPECT_EQ(textOf(pvkKeyString(header, std::nullopt, std::nullopt, u"123")), QStringView(u"123\t\t"));
}

TEST(PvkDecryption, OpensPlainAndDeflatedStores) {
  const QByteArray store = storeBytes(5000);
  PvkFileRecipe recipe;
  recipe.store = store;
  EXPECT_EQ(openPvk(writePvkFile(recipe), PvkSecrets(QStringView(u"ignored"), QStringView(u"ignored")), kPrefix).store,
            store);
  // A deflated file opens without its prefix, or with a wrong one: each
  // other prefix is ruled out on the last block, and the one that opened
  // is told.
  for (const QStringView given : {QStringView(), QStringView(u"999")}) {
    const PvkOpened found = openPvk(writePvkFile(recipe), {}, given);
    EXPECT_EQ(found.store, store);
    EXPECT_EQ(found.keyPrefix, kPrefix.toString());
  }
  EXPECT_EQ(openPvk(writePvkFile(recipe), {}, kPrefix).keyPrefix, kPrefix.toString());
  recipe.compress = false;
  EXPECT_EQ(openPvk(writePvkFile(recipe), {}, kPrefix).store, store);
  // A plain payload has no cheap test, so no search: another prefix gives
  // another key, and the plain hash fails.
  try {
    (void)openPvk(writePvkFile(recipe), {}, u"999");
    ADD_FAILURE() << "opened with another prefix";
  } catch (const PvkException& e) {
    EXPECT_EQ(e.problem(), PvkProblem::damaged);
  }
}

struct SecretCase {
  const char* what;
  std::function<void(PvkFileRecipe&)> file;
  PvkSecrets offered;
  std::optional<PvkProblem> problem;
};

TEST(PvkDecryption, SecretsAreCheckedInTheirOrder) {
  const auto pw = [](const char16_t* p) { return PvkSecrets(QStringView(p), std::nullopt); };
  const auto host = [](const char16_t* h) { return PvkSecrets(std::nullopt, QStringView(h)); };
  const SecretCase cases[] = {
      {"password hashed in hex form", [](PvkFileRecipe& s) { s.password = QStringLiteral("s\u00E9same"); },
       pw(u"s\u00E9same"), std::nullopt},
      {"password hashed as typed, key with the typed form",
       [](PvkFileRecipe& s) {
         s.password = QStringLiteral("sesame");
         s.passwordHash = PvkPasswordHash::asTyped;
         s.keyUsesPasswordHex = false;
       },
       pw(u"sesame"), std::nullopt},
      {"wrong password with a hash", [](PvkFileRecipe& s) { s.password = QStringLiteral("sesame"); }, pw(u"open"),
       PvkProblem::wrongPassword},
      {"no password", [](PvkFileRecipe& s) { s.password = QStringLiteral("sesame"); }, PvkSecrets(),
       PvkProblem::needsPassword},
      {"empty password", [](PvkFileRecipe& s) { s.password = QStringLiteral("sesame"); }, pw(u""),
       PvkProblem::needsPassword},
      {"no hash: typed form tried after hex",
       [](PvkFileRecipe& s) {
         s.password = QStringLiteral("sesame");
         s.passwordHash = PvkPasswordHash::none;
         s.keyUsesPasswordHex = false;
       },
       pw(u"sesame"), std::nullopt},
      {"no hash, wrong password, payload hash",
       [](PvkFileRecipe& s) {
         s.password = QStringLiteral("sesame");
         s.passwordHash = PvkPasswordHash::none;
       },
       pw(u"open"), PvkProblem::wrongPassword},
      {"no hash, wrong password, no payload hash",
       [](PvkFileRecipe& s) {
         s.password = QStringLiteral("sesame");
         s.passwordHash = PvkPasswordHash::none;
         s.payloadHash = false;
       },
       pw(u"open"), PvkProblem::damaged},
      {"computer name hashed upper case, typed lower",
       [](PvkFileRecipe& s) { s.computerName = QStringLiteral("DESKTOP-77"); }, host(u"desktop-77"), std::nullopt},
      {"first 15 characters of a 20-character name",
       [](PvkFileRecipe& s) { s.computerName = QStringLiteral("WORKSTATION-OFFI"); }, host(u"WORKSTATION-OFFICE-1"),
       PvkProblem::wrongHost},
      {"first 15 characters hashed", [](PvkFileRecipe& s) { s.computerName = QStringLiteral("WORKSTATION-OFF"); },
       host(u"WORKSTATION-OFFICE-1"), std::nullopt},
      {"wrong computer name", [](PvkFileRecipe& s) { s.computerName = QStringLiteral("DESKTOP-77"); },
       host(u"LAPTOP"), PvkProblem::wrongHost},
      {"no computer name", [](PvkFileRecipe& s) { s.computerName = QStringLiteral("DESKTOP-77"); }, PvkSecrets(),
       PvkProblem::needsHost},
      {"no host hash, any name passes the check, decryption fails",
       [](PvkFileRecipe& s) {
         s.computerName = QStringLiteral("DESKTOP-77");
         s.hostHash = false;
       },
       host(u"LAPTOP"), PvkProblem::wrongHost},
      {"no host hash, the right name",
       [](PvkFileRecipe& s) {
         s.computerName = QStringLiteral("DESKTOP-77");
         s.hostHash = false;
       },
       host(u"DESKTOP-77"), std::nullopt},
      {"both bits and no secrets",
       [](PvkFileRecipe& s) {
         s.password = QStringLiteral("sesame");
         s.computerName = QStringLiteral("DESKTOP-77");
       },
       PvkSecrets(), PvkProblem::needsPassword},
      {"both bits and both secrets",
       [](PvkFileRecipe& s) {
         s.password = QStringLiteral("sesame");
         s.computerName = QStringLiteral("DESKTOP-77");
       },
       PvkSecrets(QStringView(u"sesame"), QStringView(u"Desktop-77")), std::nullopt},
  };
  for (const SecretCase& c : cases) {
    PvkFileRecipe recipe;
    recipe.store = storeBytes(3000);
    c.file(recipe);
    const QByteArray file = writePvkFile(recipe);
    EXPECT_EQ(problemOf(file, c.offered), c.problem) << c.what;
    if (!c.problem) {
      EXPECT_EQ(openPvk(file, c.offered, kPrefix).store, recipe.store) << c.what;
    }
  }
}

TEST(PvkDecryption, ADamagedPayloadIsReportedBeforeMissingSecrets) {
  PvkFileRecipe recipe;
  recipe.store = storeBytes(3000);
  recipe.password = QStringLiteral("sesame");
  QByteArray file = writePvkFile(recipe);
  // The payload starts the third frame's content.
  file[2 * kPvkFrameSize + kPvkFrameHeaderSize + 3] ^= 1;
  EXPECT_EQ(problemOf(file, PvkSecrets()), PvkProblem::damaged);
  recipe.payloadHash = false;
  file = writePvkFile(recipe);
  file[2 * kPvkFrameSize + kPvkFrameHeaderSize + 3] ^= 1;
  EXPECT_EQ(problemOf(file, PvkSecrets()), PvkProblem::needsPassword);
  EXPECT_EQ(problemOf(file, PvkSecrets(QStringView(u"sesame"), std::nullopt)), PvkProblem::damaged);
}

TEST(PvkDecryption, HostMatchesGivesTheMatchingForm) {
  PvkFileRecipe recipe;
  recipe.store = storeBytes(100);
  recipe.computerName = QStringLiteral("WORKSTATION-OFF");
  const PvkHeader header = parsePvk(writePvkFile(recipe)).header;
  EXPECT_EQ(hostMatches(header, u"workstation-office-1"), QStringLiteral("WORKSTATION-OFF"));
  EXPECT_EQ(hostMatches(header, u" WORKSTATION-OFF"), std::nullopt);
  recipe.hostHash = false;
  EXPECT_EQ(hostMatches(parsePvk(writePvkFile(recipe)).header, u"any name"), QStringLiteral("any name"));
  EXPECT_EQ(passwordMatches(header, u"x"), std::nullopt);
}

TEST(PvkDecryption, LengthsAndInflation) {
  // Uncompressed and the right length: used as is.
  PvkFileRecipe recipe;
  recipe.store = storeBytes(2000);
  recipe.compress = false;
  EXPECT_EQ(openPvk(writePvkFile(recipe), {}, kPrefix).store, recipe.store);
  const auto lengthProblem = [&recipe](bool compress, std::uint32_t plainLength) {
    recipe.compress = compress;
    recipe.plainLength = plainLength;
    return problemOf(writePvkFile(recipe), {});
  };
  EXPECT_EQ(lengthProblem(false, 1999), PvkProblem::damaged);  // payload longer than the plain length
  EXPECT_EQ(lengthProblem(true, 1999), PvkProblem::damaged);   // one byte past the cap
  EXPECT_EQ(lengthProblem(true, 2001), PvkProblem::damaged);   // one byte short
  EXPECT_EQ(lengthProblem(true, 2000), std::nullopt);

  const QByteArray plain = storeBytes(4000);
  const QByteArray stream = zlibStream(plain);
  EXPECT_EQ(inflatePvkStore(stream, 4000), plain);
  EXPECT_EQ(inflatePvkStore(stream, 4001), plain);  // short: the caller's length check fails it
  try {
    (void)inflatePvkStore(stream, 3999);
    ADD_FAILURE() << "wrote past the capacity";
  } catch (const PvkException& e) {
    EXPECT_EQ(e.problem(), PvkProblem::damaged);
  }
  const QByteArray badHeaders[] = {
      QByteArray(1, '\x78'),
      QByteArray::fromHex("7901") + stream.mid(2),  // check bits
      QByteArray::fromHex("8801") + stream.mid(2),  // window field 8
      QByteArray::fromHex("7820") + stream.mid(2),  // preset dictionary (and check bits)
      QByteArray::fromHex("7bdd") + stream.mid(2),  // method 11
      stream.left(stream.size() / 2),               // cut short
  };
  for (const QByteArray& bad : badHeaders) {
    EXPECT_THROW((void)inflatePvkStore(bad, 4000), PvkException) << bad.left(2).toHex().constData();
  }
}

}  // namespace
}  // namespace pv
