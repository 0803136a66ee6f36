#include <gtest/gtest.h>

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json_text.h"
#include "import/legacy/import_stash.h"
#include "import/legacy/legacy_json.h"

namespace pv {
namespace {

OrderedJson json(const std::string& text) { return parseOrderedJsonOrThrow(text); }

QString stashOf(const QString& raw) { return legacyStashPayload(readLegacyJson(raw), raw); }

TEST(LegacyStashPayload, ACredentialFreeExportIsKeptByteForByte) {
  const QString raw = QStringLiteral(u"  {\n  \"Accounts\" : [ {\"Name\":\"Caf\u00E9\", \"Limit\":1.50} ],\n"
                                     u"  \"Comment\":\"the password is in the safe\"\n}\n");
  EXPECT_EQ(stashOf(raw), raw);
}

TEST(LegacyStashPayload, BlanksCredentialValuesAndKeepsEverythingElse) {
  const QString raw = QStringLiteral(
      R"({ "Accounts":[{"ID":1,"OnlineLogin":"jane","PassWord":"hunter2","Limit":1.50}],)"
      R"( "UserSettings":{"FinnhubApiKey":"k-123","PvoFlags":7,"Theme":"dark"}, "Big":9007199254740993 })");
  EXPECT_EQ(stashOf(raw).toStdString(),
            R"({"Accounts":[{"ID":1,"OnlineLogin":"","PassWord":"","Limit":1.5}],)"
            R"("UserSettings":{"FinnhubApiKey":"","PvoFlags":0,"Theme":"dark"},"Big":9007199254740993})");
}

TEST(LegacyStashPayload, AnEmptyCredentialStillSendsTheTextThroughTheMap) {
  // No value to hide, but the raw text names the key: the stash is the
  // map's own text, not the raw one.
  const QString raw = QStringLiteral("{ \"OnlinePASSWORD\" : \"\",  \"Name\" : \"x\" }");
  EXPECT_EQ(stashOf(raw), QStringLiteral(R"({"OnlinePASSWORD":"","Name":"x"})"));
}

TEST(LegacyStashPayload, TextThatIsNoJsonGivesTheMapsText) {
  const LegacyDocument doc = LegacyDocument::fromJson(json(R"({"Accounts":[{"Name":"A","UserID":""}]})"));
  EXPECT_EQ(legacyStashPayload(doc, QStringLiteral("<Export><Accounts/></Export>")),
            QStringLiteral(R"({"Accounts":[{"Name":"A","UserID":""}]})"));
  EXPECT_EQ(legacyStashPayload(doc, QString()), QStringLiteral(R"({"Accounts":[{"Name":"A","UserID":""}]})"));
  // A map from another reader that does carry a credential is blanked all
  // the same: the stash never holds one.
  const LegacyDocument fromXml = LegacyDocument::fromJson(json(R"({"UserSettings":{"OnlineLogin":"jane"}})"));
  EXPECT_EQ(legacyStashPayload(fromXml, QStringLiteral("<Export/>")),
            QStringLiteral(R"({"UserSettings":{"OnlineLogin":""}})"));
  // A raw text that is not the map's own names no key, yet the map's value is hidden.
  const LegacyDocument secret = LegacyDocument::fromJson(json(R"({"Password":"p"})"));
  EXPECT_EQ(legacyStashPayload(secret, QStringLiteral("{}")), QStringLiteral(R"({"Password":""})"));
}

// The credential keys over two map shapes: the JSON export's (values of any
// kind, anywhere) and the XML reader's (every value a text).
TEST(CredentialValues, EveryCredentialKeyInAnyCaseAndShape) {
  const char* keys[] = {"UserID",        "password",           "OnlineLogin",     "ONLINEPASSWORD",
                        "FinnhubApiKey", "alphaVantageApiKey", "PvoGuid",         "PvoLastSyncTime",
                        "PvoLastSyncHint", "pvoflags"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    const std::string k = key;
    const std::string shapes[] = {
        R"({"UserSettings":{")" + k + R"(":"s3cret","Other":"x"}})",
        R"({"Accounts":[{"Name":"A"},{")" + k + R"(":12}]})",
        R"({"Banks":[[{")" + k + R"(":true}]]})",
        R"({")" + k + R"(":["a"]})",
        R"({")" + k + R"(":{"nested":""}})",
        // The XML reader's shape: every value a text.
        R"({"UserSettings":{")" + k + R"(":"s3cret"},"Accounts":[{"Name":"A",")" + k + R"(":"7"}]})",
    };
    for (const std::string& shape : shapes) {
      SCOPED_TRACE(shape);
      const OrderedJson map = json(shape);
      EXPECT_TRUE(holdsCredentialValue(map));
      EXPECT_TRUE(textHasCredentialKey(QString::fromStdString(shape)));
      const OrderedJson blanked = blankCredentialValues(map);
      EXPECT_FALSE(holdsCredentialValue(blanked));
      EXPECT_EQ(stashOf(QString::fromStdString(shape)).toStdString(), dumpJson(blanked));
    }
    const OrderedJson empty = json(R"({"a":[{")" + k + R"(":""},{")" + k + R"(":0},{")" + k + R"(":0.0}]})");
    EXPECT_FALSE(holdsCredentialValue(empty));
    EXPECT_EQ(blankCredentialValues(empty), empty);
  }
}

TEST(CredentialValues, EachKindHasItsBlank) {
  struct Case {
    const char* value;
    const char* blank;
  };
  const Case cases[] = {{R"("x")", R"("")"}, {"5", "0"},     {"-2.5", "0"}, {"18446744073709551615", "0"},
                        {"true", "false"},   {"[1]", "[]"},  {R"({"Password":"inner"})", "{}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(dumpJson(blankCredentialValues(json(std::string(R"({"Password":)") + c.value + "}"))),
              std::string(R"({"Password":)") + c.blank + "}");
  }
  // Empty values stay as they are: null, "", 0, false, [] and {}.
  for (const char* value : {"null", R"("")", "0", "-0.0", "false", "[]", "{}"}) {
    SCOPED_TRACE(value);
    const OrderedJson map = json(std::string(R"({"Password":)") + value + "}");
    EXPECT_FALSE(holdsCredentialValue(map));
    EXPECT_EQ(dumpJson(blankCredentialValues(map)), dumpJson(map));
  }
  EXPECT_FALSE(holdsCredentialValue(json(R"({"passwords":"x","pass word":"y","x":"password"})")));
  EXPECT_FALSE(holdsCredentialValue(json(R"(["password"])")));
}

TEST(TextHasCredentialKey, FindsKeysNotValues) {
  struct Case {
    const char* text;
    bool has;
  };
  const Case cases[] = {
      {R"({"password":1})", true},
      {"{\"PassWord\" \t\r\n :1}", true},
      {R"({"pass\u0077ord":1})", true},
      {R"({"FINNHUBAPI\u212AEY":1})", true},
      {"{\"FINNHUBAPI\xE2\x84\xAA" "EY\":1}", true},
      {R"({"a":"password"})", false},
      {R"({"a":"\"password\":"})", false},
      {R"({"a":"x\\","password":1})", true},
      {R"({"pass\word":1})", false},
      {R"({"passwordx":1,"xpassword":2})", false},
      {R"(["password", "userid"])", false},
      {R"("password")", false},
      {"", false},
      {R"({"a":1,"b":{"c":[{"PvoGuid":"g"}]}})", true},
      {R"(<UserID>1</UserID>)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(textHasCredentialKey(QString::fromUtf8(c.text)), c.has);
  }
}

// A key hidden behind many escaped quotes is still found, in one pass.
TEST(TextHasCredentialKey, ALongTextOfEscapedQuotesIsScannedOnce) {
  QString text = QStringLiteral("{\"a\":\"");
  for (int i = 0; i < 200000; ++i) text += QStringLiteral("\\\"");
  text += QStringLiteral("\",\"UserId\":1}");
  EXPECT_TRUE(textHasCredentialKey(text));
}

}  // namespace
}  // namespace pv
