#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <random>

#include <nlohmann/json.hpp>

#include "app/text/app_localizations_en.h"
#include "import/legacy/pvk/pvk_opener.h"
#include "import/testing/pvk_writer.h"

namespace pv {
namespace {

constexpr QStringView kPrefix(testing::kTestKeyPrefix);

PvkRecord record(std::initializer_list<std::pair<std::string_view, PvkValue>> fields) {
  PvkRecord out;
  for (const auto& [name, value] : fields) out.set(name, value);
  return out;
}

// Two accounts in currency 43 and one transaction.
QByteArray store(int entries = 55) {
  PvkStoreDocument document;
  document.collection("Account").emplace(
      1, record({{"id", qint64{1}}, {"name", QStringLiteral("Giro")}, {"currencyId", qint64{43}}}));
  document.collection("Account").emplace(
      2, record({{"id", qint64{2}}, {"name", QStringLiteral("Cash")}, {"currencyId", qint64{43}}}));
  document.collection("Transaction")
      .emplace(1, record({{"id", qint64{1}}, {"accountId", qint64{1}}, {"date", PvkDate{2021, 5, 4}},
                          {"type", qint64{2}}, {"amount", -12.34}}));
  return testing::writePvkStore(document, entries);
}

QByteArray file(std::optional<QString> password = std::nullopt, QByteArray storeBytes = store()) {
  testing::PvkFileRecipe recipe;
  recipe.store = std::move(storeBytes);
  recipe.password = std::move(password);
  return testing::writePvkFile(recipe);
}

std::optional<PvkProblem> problemOf(const PvkOpenResult& result) {
  const auto* failed = std::get_if<PvkReadFailed>(&result);
  return failed ? failed->problem : std::nullopt;
}

TEST(PvkOpener, OpenNowTurnsEveryFailureIntoAResult) {
  const PvkSecrets sesame(QStringView(u"sesame"), std::nullopt);
  const QByteArray locked = file(QStringLiteral("sesame"));
  struct Case {
    const char* what;
    QByteArray bytes;
    PvkSecrets secrets;
    std::optional<PvkProblem> problem;
    std::optional<PvkStoreProblem> storeProblem;
  } const cases[] = {
      {"plain file", file(), {}, std::nullopt, std::nullopt},
      {"right password", locked, sesame, std::nullopt, std::nullopt},
      {"no password", locked, {}, PvkProblem::needsPassword, std::nullopt},
      {"wrong password", locked, PvkSecrets(QStringView(u"nope"), std::nullopt), PvkProblem::wrongPassword,
       std::nullopt},
      {"not a data file", QByteArray("hello"), {}, PvkProblem::notPvk, std::nullopt},
      {"cut after the header", file().first(1024), {}, PvkProblem::damaged, std::nullopt},
      {"store too old", file(std::nullopt, store(27)), {}, std::nullopt, PvkStoreProblem::tooOld},
  };
  for (const Case& c : cases) {
    const PvkOpenResult result = openPvkNow(c.bytes, c.secrets, kPrefix);
    if (!c.problem && !c.storeProblem) {
      ASSERT_TRUE(std::holds_alternative<PvkReadOk>(result)) << c.what;
      EXPECT_EQ(std::get<PvkReadOk>(result).read.document.accounts.size(), 2u) << c.what;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<PvkReadFailed>(result)) << c.what;
    EXPECT_EQ(std::get<PvkReadFailed>(result).problem, c.problem) << c.what;
    EXPECT_EQ(std::get<PvkReadFailed>(result).storeProblem, c.storeProblem) << c.what;
  }
}

TEST(PvkOpener, RequestCarriesSecretsExactly) {
  const QByteArray bytes("\x00\x01payload", 9);
  const struct {
    std::optional<QString> password, computerName;
  } cases[] = {{std::nullopt, std::nullopt},
               {QString(), QStringLiteral("desk")},
               {QStringLiteral("p\u00e4ss "), std::nullopt}};
  for (const auto& c : cases) {
    const PvkSecrets secrets(c.password ? std::optional<QStringView>(*c.password) : std::nullopt,
                             c.computerName ? std::optional<QStringView>(*c.computerName) : std::nullopt);
    const SecretBytes request = encodePvkRequest(bytes, secrets, kPrefix);
    const PvkRequest decoded = decodePvkRequest(request.view());
    EXPECT_EQ(decoded.bytes, bytes);
    EXPECT_EQ(decoded.keyPrefix, kPrefix.toString());
    EXPECT_EQ(decoded.secrets.password().has_value(), c.password.has_value());
    if (c.password) {
      EXPECT_EQ(decoded.secrets.password()->toString(), *c.password);
    }
    EXPECT_EQ(decoded.secrets.computerName().has_value(), c.computerName.has_value());
    if (c.computerName) {
      EXPECT_EQ(decoded.secrets.computerName()->toString(), *c.computerName);
    }
    // Every cut and any extra byte is refused.
    for (std::size_t cut = 0; cut < request.size(); ++cut)
      EXPECT_THROW((void)decodePvkRequest(request.view().first(static_cast<qsizetype>(cut))), Error);
    EXPECT_THROW((void)decodePvkRequest(request.view().toByteArray() + 'x'), Error);
  }
  EXPECT_EQ(PvkSecrets(QStringView(u"sesame"), std::nullopt).toString(), QStringLiteral("PvkSecrets(<hidden>)"));
}

TEST(PvkOpener, AnswerRoundTripsTheReadAndTheFailures) {
  const PvkOpenResult ok = openPvkNow(file(std::nullopt, store(40)), {}, kPrefix);
  ASSERT_TRUE(std::holds_alternative<PvkReadOk>(ok));
  const PvkOpenResult back = decodePvkAnswer(encodePvkAnswer(ok));
  ASSERT_TRUE(std::holds_alternative<PvkReadOk>(back));
  const PvkRead& before = std::get<PvkReadOk>(ok).read;
  const PvkRead& after = std::get<PvkReadOk>(back).read;
  EXPECT_EQ(after.report.toString(), before.report.toString());
  EXPECT_EQ(after.report.endedAt, 41);
  EXPECT_EQ(after.report.placeholderDates, before.report.placeholderDates);
  EXPECT_EQ(after.report.windows1252Texts, before.report.windows1252Texts);
  EXPECT_EQ(after.report.keyPrefix, kPrefix.toString());
  EXPECT_EQ(after.document.sourceMap(), before.document.sourceMap());
  ASSERT_EQ(after.document.transactions.size(), 1u);
  EXPECT_EQ(after.document.transactions[0].amount.toString(), QStringLiteral("-12.34"));

  for (const PvkReadFailed failed : {PvkReadFailed{PvkProblem::wrongHost, std::nullopt},
                                     PvkReadFailed{std::nullopt, PvkStoreProblem::badDate}}) {
    const PvkOpenResult decoded = decodePvkAnswer(encodePvkAnswer(failed));
    ASSERT_TRUE(std::holds_alternative<PvkReadFailed>(decoded));
    EXPECT_EQ(std::get<PvkReadFailed>(decoded).problem, failed.problem);
    EXPECT_EQ(std::get<PvkReadFailed>(decoded).storeProblem, failed.storeProblem);
  }
}

TEST(PvkOpener, AnswersThatDoNotParseAreRefused) {
  const char* const answers[] = {
      "",
      "{\"ok\":false}",
      "{\"ok\":false,\"problem\":\"damaged\"}\nextra",
      "{\"ok\":false}\n",
      "{\"ok\":false,\"problem\":\"nonsense\"}\n",
      "{\"ok\":false,\"problem\":\"damaged\",\"storeProblem\":\"cutShort\"}\n",
      "[1]\n",
      "{\"ok\":true,\"entriesRead\":55,\"layout\":\"current\",\"windows1252Texts\":0,"
      "\"currencyIdsToConfirm\":[],\"placeholderDates\":0}\n[]",
      "{\"ok\":true,\"entriesRead\":55,\"layout\":\"sideways\",\"windows1252Texts\":0,"
      "\"currencyIdsToConfirm\":[],\"placeholderDates\":0}\n{}",
      "{\"ok\":true}\n{}",
  };
  for (const char* answer : answers) EXPECT_ANY_THROW((void)decodePvkAnswer(QByteArrayView(answer))) << answer;
}

TEST(PvkOpener, ProblemAndFailureTexts) {
  const AppLocalizationsEn en;
  const QString notRecognised = QString::fromUtf8(kPvkNotRecognised);
  const QString unsupported = QString::fromUtf8(kPvkUnsupported);
  const QString damagedRecord = QString::fromUtf8(kPvkDamagedRecord);
  const struct {
    PvkReadFailed failure;
    QString text;
  } cases[] = {
      {{PvkProblem::unsupportedType, std::nullopt}, unsupported},
      {{PvkProblem::notPvk, std::nullopt}, notRecognised},
      {{PvkProblem::damaged, std::nullopt}, notRecognised},
      {{PvkProblem::wrongPassword, std::nullopt}, notRecognised},
      {{std::nullopt, PvkStoreProblem::tooOld}, unsupported},
      {{std::nullopt, PvkStoreProblem::cutShort}, damagedRecord},
      {{std::nullopt, PvkStoreProblem::trailingBytes}, damagedRecord},
      {{std::nullopt, PvkStoreProblem::badString}, damagedRecord},
      {{std::nullopt, PvkStoreProblem::badDate}, damagedRecord},
  };
  for (const auto& c : cases) EXPECT_EQ(pvkFailureText(en, c.failure), c.text);
}

TEST(PvkOpener, ReportLinesInTheirOrder) {
  PvkRead read = std::get<PvkReadOk>(openPvkNow(file(), {}, kPrefix)).read;
  const AppLocalizationsEn en;
  EXPECT_TRUE(pvkReportLines(en, read).isEmpty());
  for (const int endedAt : {48, 55}) {
    read.report.endedAt = endedAt;
    EXPECT_TRUE(pvkReportLines(en, read).isEmpty()) << endedAt;
  }
  read.report.endedAt = 47;
  read.report.entriesRead = 46;
  read.report.windows1252Texts = 2;
  read.report.placeholderDates = 3;
  read.report.currencyIdsToConfirm = {43};
  read.document.currencies.push_back(LegacyCurrency{std::nullopt, 43, QStringLiteral("Euro (EUR)"), {}});
  const QStringList lines = pvkReportLines(en, read);
  EXPECT_EQ(lines, (QStringList{
                       QStringLiteral("This file ends early (after part 46 of 55). What came before was imported."),
                       QStringLiteral("Accents and special characters were read as Western European (Windows-1252)."),
                       QStringLiteral("Account \"Giro\": its currency was read as EUR from an older currency list. "
                                      "Check it."),
                       QStringLiteral("Account \"Cash\": its currency was read as EUR from an older currency list. "
                                      "Check it."),
                       QStringLiteral("3 transactions are dated 1 January 1971, the date Pennyvane Brackel uses when "
                                      "it could not read one."),
                   }));
}

QString readerProgram() { return QString::fromLocal8Bit(qgetenv("PV_PVK_READER")); }

TEST(PvkReader, OpensAFileInItsOwnProcess) {
  // The reader program is built with the host, which the sanitizer tree leaves out.
  if (readerProgram().isEmpty()) GTEST_SKIP() << "no reader program in this tree";
  const QByteArray locked = file(QStringLiteral("sesame"));
  const std::optional<PvkOpenResult> ok =
      openPvkInReader(readerProgram(), locked, PvkSecrets(QStringView(u"sesame"), std::nullopt), kPrefix);
  ASSERT_TRUE(ok.has_value());
  ASSERT_TRUE(std::holds_alternative<PvkReadOk>(*ok));
  EXPECT_EQ(std::get<PvkReadOk>(*ok).read.document.accounts.size(), 2u);
  const std::optional<PvkOpenResult> wrong =
      openPvkInReader(readerProgram(), locked, PvkSecrets(QStringView(u"nope"), std::nullopt), kPrefix);
  ASSERT_TRUE(wrong.has_value());
  EXPECT_EQ(problemOf(*wrong), PvkProblem::wrongPassword);
}

// A file larger than a pipe holds at once reaches the reader whole (it read
// only the pipe's first part and failed), and one opened without its
// prefix comes back with the prefix that opened it.
TEST(PvkReader, ReadsAWholeLargeFileAndFindsItsPrefix) {
  if (readerProgram().isEmpty()) GTEST_SKIP() << "no reader program in this tree";
  PvkStoreDocument document;
  document.collection("Account").emplace(
      1, record({{"id", qint64{1}}, {"name", QStringLiteral("Giro")}, {"currencyId", qint64{43}}}));
  std::mt19937 random(7);
  for (qint64 id = 1; id <= 10000; ++id) {
    QString memo;
    for (int i = 0; i < 40; ++i) memo += QChar(u'a' + static_cast<char16_t>(random() % 26));
    document.collection("Transaction")
        .emplace(id, record({{"id", id}, {"accountId", qint64{1}}, {"date", PvkDate{2021, 5, 4}},
                             {"type", qint64{2}}, {"amount", -1.5}, {"comment", memo}}));
  }
  testing::PvkFileRecipe recipe;
  recipe.store = testing::writePvkStore(document, 55);
  const QByteArray large = testing::writePvkFile(recipe);
  ASSERT_GT(large.size(), 256 * 1024);
  const std::optional<PvkOpenResult> opened = openPvkInReader(readerProgram(), large, {}, QStringView());
  ASSERT_TRUE(opened.has_value());
  ASSERT_TRUE(std::holds_alternative<PvkReadOk>(*opened));
  const PvkRead& read = std::get<PvkReadOk>(*opened).read;
  EXPECT_EQ(read.document.transactions.size(), 10000u);
  EXPECT_EQ(read.report.keyPrefix, kPrefix.toString());
}

TEST(PvkReader, ADeadOrSilentReaderIsACrash) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto script = [&](const char* name, const QByteArray& body) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("#!/bin/sh\n" + body);
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  };
  const struct {
    const char* what;
    QString program;
    int timeoutMs;
  } cases[] = {
      {"killed", script("killed", "cat >/dev/null; kill -9 $$\n"), kPvkReaderTimeoutMs},
      {"non-zero exit", script("failing", "cat >/dev/null; echo '{\"ok\":false,\"problem\":\"damaged\"}'; exit 3\n"),
       kPvkReaderTimeoutMs},
      {"nonsense", script("nonsense", "cat >/dev/null; echo nonsense\n"), kPvkReaderTimeoutMs},
      {"hangs", script("hangs", "exec sleep 60\n"), 300},
      {"missing", dir.filePath(QStringLiteral("absent")), kPvkReaderTimeoutMs},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(openPvkInReader(c.program, file(), {}, kPrefix, c.timeoutMs).has_value()) << c.what;
}

}  // namespace
}  // namespace pv
