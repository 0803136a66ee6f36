#include "import/feeds/simplefin_answer.h"

#include <gmock/gmock.h>

#include <QDateTime>

#include "import/feeds/bank_feed_account_map.h"
#include "import/feeds/bank_feed_sync.h"
#include "core/resilience.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const QDate kToday(2026, 5, 4);

QString base64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

template <class Call>
QString formatMessage(Call call) {
  try {
    call();
  } catch (const BankFeedFormatError& error) {
    return error.message();
  }
  return u"(no format error)"_s;
}

TEST(SimpleFinToken, DecodesATrimmedTokenAndRefusesEverythingElseWithOneSentence) {
  const QString claim = u"https://bridge.example/simplefin/claim/abc"_s;
  EXPECT_EQ(decodeSimpleFinSetupToken(u"  "_s + base64(claim.toUtf8()) + u"\n"_s, SimpleFinTransport::httpsOnly),
            QUrl(claim));

  const QString refused[] = {
      u""_s,
      u"not base64 !"_s,
      base64("\xff\xfe not utf-8"),                    // malformed UTF-8 is an error, not replaced
      base64("http://bridge.example/claim"),            // plain http
      base64("http://127.0.0.1:9/claim"),               // loopback only for tests
      base64("file:///etc/passwd"),
      base64("just words"),
      u"aHR0cHM6Ly9icmlkZ2UuZXhhbXBsZS9jbGFpbQ==\u00e9"_s,  // a letter outside Base64
  };
  for (const QString& token : refused) {
    EXPECT_EQ(formatMessage([&] { (void)decodeSimpleFinSetupToken(token, SimpleFinTransport::httpsOnly); }),
              kSimpleFinTokenRefused)
        << token.toStdString();
  }
  EXPECT_EQ(decodeSimpleFinSetupToken(base64("http://127.0.0.1:9/claim"), SimpleFinTransport::allowLoopbackHttp),
            QUrl(u"http://127.0.0.1:9/claim"_s));
}

TEST(SimpleFinToken, TheClaimAnswerMustBeAnHttpsUrlWithCredentials) {
  EXPECT_EQ(checkedSimpleFinAccessUrl(" https://u:p@bridge.example/simplefin\n", SimpleFinTransport::httpsOnly),
            u"https://u:p@bridge.example/simplefin"_s);
  for (const char* body : {"", "   ", "https://bridge.example/simplefin", "http://u:p@bridge.example/s", "u:p@"}) {
    EXPECT_EQ(formatMessage([&] { (void)checkedSimpleFinAccessUrl(body, SimpleFinTransport::httpsOnly); }),
              kSimpleFinNoAccessUrl)
        << body;
  }
}

TEST(SimpleFinRequestShape, SplitsTheUserInformationAtTheFirstColonAndKeepsOnlyAStatedPort) {
  struct Case {
    QString accessUrl;
    QString url;
    QByteArray credentials;
  };
  const Case cases[] = {
      {u"https://user:pass@bridge.example/simplefin"_s, u"https://bridge.example/simplefin/accounts?version=2"_s,
       "user:pass"},
      {u"https://user:pa:ss@bridge.example:8443/sf"_s, u"https://bridge.example:8443/sf/accounts?version=2"_s,
       "user:pa:ss"},
      {u"https://onlyuser@bridge.example"_s, u"https://bridge.example/accounts?version=2"_s, "onlyuser:"},
      // As written: not percent-decoded.
      {u"https://us%40er:p%3Ass@bridge.example/x"_s, u"https://bridge.example/x/accounts?version=2"_s,
       "us%40er:p%3Ass"},
  };
  for (const Case& c : cases) {
    const SimpleFinRequest request = simpleFinAccountsRequest(c.accessUrl, SimpleFinTransport::httpsOnly);
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded), c.url) << c.accessUrl.toStdString();
    EXPECT_EQ(request.authorization, "Basic " + c.credentials.toBase64()) << c.accessUrl.toStdString();
  }
}

TEST(SimpleFinRequestShape, AnUnusableAccessUrlGetsAFixedTextThatNeverRepeatsIt) {
  for (const QString& url : {u"https://user:secretpw@bri dge.example/"_s, u"http://user:secretpw@bridge.example"_s,
                             u"secretpw"_s, u""_s}) {
    const QString message =
        formatMessage([&] { (void)simpleFinAccountsRequest(url, SimpleFinTransport::httpsOnly); });
    EXPECT_EQ(message, kSimpleFinBadAccessUrl);
  }
}

TEST(SimpleFinMapping, MapsAccountsTransactionsInstitutionsAndErrors) {
  const char* answer = R"({
    "errlist": ["Bank A needs attention", {"code": "gen.auth", "msg": "sign in"}, 7],
    "connections": [{"conn_id": "c1", "org_name": "First Bank"}, {"conn_id": "c2", "org_name": null},
                    {"conn_id": 5}, "junk", {"conn_id": "c1", "org_name": "First Bank Inc"}],
    "accounts": [
      {"id": "acc-1", "name": "Checking", "conn_id": "c1", "balance": "10.00", "transactions": [
        {"id": "t1", "posted": 1767268800, "amount": "-12.34", "payee": "Grocer", "description": "GROCER 12",
         "memo": ""},
        {"id": "t2", "amount": "abc", "payee": "", "description": "Only a description"},
        "skipped",
        {"amount": "100.5", "posted": null, "memo": "note"}
      ]},
      {"name": "No id", "conn_id": "c9"},
      {"id": "acc-3", "conn_id": "c2", "transactions": null},
      42
    ]})";
  const BankFeedFetchResult result = mapSimpleFinAnswer(answer, kToday);
  EXPECT_THAT(result.errors, ElementsAre(u"Bank A needs attention"_s, u"{code: gen.auth, msg: sign in}"_s, u"7"_s));
  ASSERT_EQ(result.accounts.size(), 3);

  const BankFeedAccount& checking = result.accounts[0];
  EXPECT_EQ(checking.id, u"acc-1"_s);
  EXPECT_EQ(checking.institution, u"First Bank Inc"_s);  // the later connection wins
  ASSERT_EQ(checking.transactions.size(), 3);
  const TransactionInfo& grocer = checking.transactions[0];
  EXPECT_EQ(grocer.date, QDateTime::fromSecsSinceEpoch(1767268800).toLocalTime().date());
  EXPECT_EQ(grocer.payee, u"Grocer"_s);
  EXPECT_EQ(grocer.memo, u"GROCER 12"_s);
  EXPECT_EQ(grocer.amount, Decimal::parse(std::string_view("-12.34")).value());
  EXPECT_EQ(grocer.fitId, u"t1"_s);
  const TransactionInfo& described = checking.transactions[1];
  EXPECT_EQ(described.payee, u"Only a description"_s);
  EXPECT_EQ(described.memo, u"Only a description"_s);
  EXPECT_TRUE(described.amount.isZero());
  EXPECT_EQ(described.date, kToday);
  EXPECT_EQ(checking.transactions[2].memo, u"note"_s);
  EXPECT_EQ(checking.transactions[2].date, kToday);
  EXPECT_TRUE(checking.transactions[2].fitId.isEmpty());

  EXPECT_EQ(result.accounts[1].id, QString());
  EXPECT_EQ(result.accounts[1].institution, QString());
  EXPECT_THAT(result.accounts[1].transactions, IsEmpty());
  EXPECT_EQ(result.accounts[2].institution, QString());
}

TEST(SimpleFinMapping, EmptyAnswersGiveEmptyListsAndIllTypedOnesFailAsUnknownFaults) {
  const BankFeedFetchResult empty = mapSimpleFinAnswer("{}", kToday);
  EXPECT_THAT(empty.accounts, IsEmpty());
  EXPECT_THAT(empty.errors, IsEmpty());
  const BankFeedFetchResult noConnections = mapSimpleFinAnswer(R"({"accounts":[{"id":"a","conn_id":"c"}]})", kToday);
  EXPECT_EQ(noConnections.accounts.at(0).institution, QString());

  const char* illTyped[] = {
      "not json",
      "[]",
      R"({"accounts":[{"id":"a","transactions":{}}]})",
      R"({"accounts":[{"id":5}]})",
      R"({"accounts":[{"name":["x"]}]})",
      R"({"accounts":[{"transactions":[{"posted":"1700000000"}]}]})",
      R"({"accounts":[{"transactions":[{"posted":1.5}]}]})",
      R"({"accounts":[{"transactions":[{"posted":99999999999999999}]}]})",
      R"({"accounts":[{"transactions":[{"amount":12.5}]}]})",
      R"({"connections":[{"conn_id":"c","org_name":3}]})",
      R"({"accounts":"many"})",
  };
  for (const char* text : illTyped) {
    try {
      (void)mapSimpleFinAnswer(text, kToday);
      ADD_FAILURE() << "mapped: " << text;
    } catch (const SimpleFinAnswerError& error) {
      const Fault fault = classifyFault(error);
      EXPECT_EQ(fault.kind(), FaultKind::unknown) << text;
      EXPECT_EQ(fault.message(), u"Something went wrong. Please try again."_s);
    }
  }
}

TEST(BankFeedAccountMapText, ReadsObjectsOfWholeNumbersAndRefusesTheRest) {
  EXPECT_THAT(parseBankFeedAccountMap(std::nullopt), IsEmpty());
  EXPECT_EQ(parseBankFeedAccountMap(u"{\"a\": 3, \"b\": 9007199254740993}"_s),
            (BankFeedAccountMap{{u"a"_s, 3}, {u"b"_s, 9007199254740993}}));
  const BankFeedAccountMap map{{u"z"_s, 1}, {u"é"_s, 2}};
  EXPECT_EQ(parseBankFeedAccountMap(bankFeedAccountMapText(map)), map);

  // Not JSON: the reader's own words, as a format error.
  EXPECT_THAT(formatMessage([] { (void)parseBankFeedAccountMap(u"{oops"_s); }).toStdString(),
              ::testing::HasSubstr("parse error"));
  EXPECT_THAT(formatMessage([] { (void)parseBankFeedAccountMap(u"{\"a\": -35e2737}"_s); }).toStdString(),
              ::testing::HasSubstr("number overflow"));
  for (const QString& text : {u"[]"_s, u"{\"a\": \"3\"}"_s, u"{\"a\": 1.5}"_s, u"{\"a\": 18446744073709551615}"_s}) {
    try {
      (void)parseBankFeedAccountMap(text);
      ADD_FAILURE() << text.toStdString();
    } catch (const BankFeedFormatError&) {
      ADD_FAILURE() << "a format error for " << text.toStdString();
    } catch (const std::exception& error) {
      EXPECT_EQ(describeBankFeedError(std::current_exception()), u"That didn't work — please try again."_s);
    }
  }
}

TEST(BankFeedSyncSummary, CountsDuplicatesInTheSingularOnlyForOne) {
  struct Case {
    BankFeedSyncTotals totals;
    QStringList errors;
    QString summary;
  };
  const Case cases[] = {
      {{3, 1, 0}, {}, u"3 new, 1 duplicate skipped."_s},
      {{0, 0, 0}, {}, u"0 new, 0 duplicates skipped."_s},
      {{2, 5, 1}, {}, u"2 new, 5 duplicates skipped, 1 marked imported."_s},
      {{1, 0, 0}, {u"Bank A"_s, u"Bank B"_s}, u"1 new, 0 duplicates skipped. SimpleFIN reported: Bank A; Bank B"_s},
  };
  for (const Case& c : cases) EXPECT_EQ(bankFeedSyncSummary(c.totals, c.errors), c.summary);
}

TEST(BankFeedSyncSummary, DescribesFormatErrorsFaultsAndAnythingElse) {
  EXPECT_EQ(describeBankFeedError(std::make_exception_ptr(BankFeedFormatError(kSimpleFinTokenRefused))),
            kSimpleFinTokenRefused);
  EXPECT_EQ(describeBankFeedError(std::make_exception_ptr(Fault(FaultKind::unauthorized))),
            u"Your session has expired. Please sign in again."_s);
  EXPECT_EQ(describeBankFeedError(std::make_exception_ptr(std::runtime_error("x"))),
            u"That didn't work — please try again."_s);
}

}  // namespace
}  // namespace pv
