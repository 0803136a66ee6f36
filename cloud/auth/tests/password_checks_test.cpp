#include <gtest/gtest.h>

#include <QFile>
#include <QNetworkAccessManager>
#include <QSettings>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

#include "cloud/auth/confirm_email_prompt_store.h"
#include "cloud/auth/password_breach_check.h"
#include "cloud/auth/password_rule.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "network/testing/scripted_http_service.h"

namespace pv {
namespace {

using namespace std::chrono_literals;
using testing::ScriptedHttpService;
using testsupport::spinUntil;

TEST(PasswordRule, NeedsEightUnitsAndAllFourClasses) {
  struct Case {
    const char16_t* password;
    bool satisfies;
  };
  const Case cases[] = {
      {u"abcDef1!", true},
      {u"abcDefg1", false},   // no symbol
      {u"abcdef1!", false},   // no upper case
      {u"bcDef1!", false},    // seven units
      {u"ABCDEF1!", false},   // no lower case
      {u"abcDefg!", false},   // no digit
      {u"abcDef1+", false},   // "+" is no symbol
      {u"abcDef1=", false},   // nor "="
      {u"abcDef1 ", false},   // nor a space
      {u"\U0001F600\U0001F600aB1!", true},  // two emoji are four units
      {u"\U0001F600aB1!", false},            // six units
      {u"\u00E9\u00E9\u00E9aB1-x", true},     // letters with diacritics count towards nothing
      {u"\u00C9\u00C9\u00C9\u00E9a1!_", false},
  };
  for (const Case& c : cases) {
    const QString password = QString::fromUtf16(c.password);
    SCOPED_TRACE(password.toStdString());
    EXPECT_EQ(PasswordRule::isSatisfiedBy(password), c.satisfies);
  }
  EXPECT_EQ(PasswordRule::kSymbols.size(), 30U);
  for (const char16_t symbol : PasswordRule::kSymbols) {
    EXPECT_TRUE(PasswordRule::isSatisfiedBy(QStringLiteral("abcDef1") + QChar(symbol))) << int(symbol);
  }
}

// SHA-1 of "password": 5BAA6 1E4C9B93F3F0682250B6CF8331B7EE68FD8.
const char* const kSuffix = "1E4C9B93F3F0682250B6CF8331B7EE68FD8";

class BreachCheck : public ::testing::Test {
 protected:
  BreachCheck() { testsupport::ensureApplication(); }

  std::optional<bool> ask(ScriptedHttpService& service, const QString& password = QStringLiteral("password")) {
    HibpPasswordBreachCheck check(service.origin() + QStringLiteral("/range/"), clock, network);
    QFuture<bool> answer = check.isBreached(password);
    if (!spinUntil([&] { return answer.isFinished(); })) return std::nullopt;
    return answer.result();
  }

  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
};

TEST_F(BreachCheck, SendsOnlyThePrefixAndAsksForPadding) {
  ScriptedHttpService service({{200, std::string(kSuffix) + ":12\r\n"}});
  EXPECT_EQ(ask(service), true);
  ASSERT_EQ(service.count(), 1U);
  const testing::RecordedRequest request = service.requests().front();
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/range/5BAA6");
  EXPECT_EQ(request.header("Add-Padding"), "true");
  EXPECT_EQ(request.body, "");
}

TEST_F(BreachCheck, ReadsTheRangeAnswerLineByLine) {
  const std::string other = "0018A45C4D1DEF81644B54AB7F969B88D65:1";
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool breached;
  };
  const Case cases[] = {
      {"listed", 200, other + "\n" + kSuffix + ":3\n", true},
      {"padding line", 200, other + "\n" + kSuffix + ":0\n", false},
      {"lower case", 200, QString::fromLatin1(kSuffix).toLower().toStdString() + ":3", true},
      {"spaces and carriage returns", 200, "  " + std::string(kSuffix) + ": 7\r\n", true},
      {"a space before the colon", 200, std::string(kSuffix) + " :7\n", false},
      {"count not whole", 200, std::string(kSuffix) + ":3x\n" + kSuffix + ":\n", false},
      {"a longer suffix", 200, "A" + std::string(kSuffix) + ":3\n", false},
      {"not listed", 200, other + "\n", false},
      {"empty", 200, "", false},
      {"unavailable", 503, std::string(kSuffix) + ":3\n", false},
      {"not found", 404, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHttpService service({{c.status, c.body}});
    EXPECT_EQ(ask(service), c.breached);
  }
}

TEST_F(BreachCheck, SilenceForFiveSecondsOnTheClockAnswersNotBreached) {
  ScriptedHttpService service({{200, std::string(kSuffix) + ":3\n", {}, /*held=*/true}});
  HibpPasswordBreachCheck check(service.origin() + QStringLiteral("/range/"), clock, network);
  QFuture<bool> answer = check.isBreached(QStringLiteral("password"));
  ASSERT_TRUE(spinUntil([&] { return service.count() == 1; }));
  clock->advance(4999ms);
  EXPECT_FALSE(answer.isFinished());
  clock->advance(1ms);
  ASSERT_TRUE(answer.isFinished());
  EXPECT_FALSE(answer.result());
  // The exchange was abandoned: a late answer changes nothing.
  service.releaseHeld();
  QCoreApplication::processEvents();
  EXPECT_FALSE(answer.result());
}

TEST_F(BreachCheck, NoServiceOrABadAddressAnswersNotBreached) {
  std::string closedOrigin;
  {
    ScriptedHttpService gone({{200, ""}});
    closedOrigin = gone.origin().toStdString();
  }
  for (const QString& endpoint : {QString::fromStdString(closedOrigin) + QStringLiteral("/range/"),
                                  QStringLiteral("not a url/"), QStringLiteral("ftp://127.0.0.1/range/"),
                                  QString()}) {
    SCOPED_TRACE(endpoint.toStdString());
    HibpPasswordBreachCheck check(endpoint, clock, network);
    QFuture<bool> answer = check.isBreached(QStringLiteral("password"));
    ASSERT_TRUE(spinUntil([&] { return answer.isFinished(); }));
    EXPECT_FALSE(answer.result());
  }
}

TEST(ConfirmEmailPromptStore, OneFlagPerUidUnderTheKeyAndAnUnreadableStoreCountsAsNotAsked) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prefs.ini"));
  SharedPreferencesConfirmEmailPromptStore store(path);
  EXPECT_FALSE(store.wasPrompted(QStringLiteral("uid-a")));
  store.markPrompted(QStringLiteral("uid-a"));
  const SharedPreferencesConfirmEmailPromptStore again(path);
  EXPECT_TRUE(again.wasPrompted(QStringLiteral("uid-a")));
  EXPECT_FALSE(again.wasPrompted(QStringLiteral("uid-b")));
  const QSettings settings(path, QSettings::IniFormat);
  EXPECT_TRUE(settings.value(QStringLiteral("loftdesk.confirm_email_prompted.uid-a")).toBool());

  // A file that is not INI reads as nothing prompted; writing to a folder
  // fails quietly.
  const QString broken = dir.filePath(QStringLiteral("broken.ini"));
  {
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xff\xfe[\x00garbage");
  }
  EXPECT_FALSE(SharedPreferencesConfirmEmailPromptStore(broken).wasPrompted(QStringLiteral("uid-a")));
  SharedPreferencesConfirmEmailPromptStore unwritable(dir.path());
  unwritable.markPrompted(QStringLiteral("uid-a"));
  EXPECT_FALSE(unwritable.wasPrompted(QStringLiteral("uid-a")));
}

}  // namespace
}  // namespace pv
