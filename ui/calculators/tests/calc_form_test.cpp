#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <limits>

#include "core/json_text.h"
#include "ui/calculators/form/calc_form.h"
#include "ui/calculators/tests/calc_store_fixture.h"

namespace pv {
namespace {

using nlohmann::ordered_json;
using testsupport::CalcStoreFolder;

TEST(CalculatorsStoreLoad, BadFilesAndEntriesGiveNothingEntryByEntry) {
  struct Case {
    const char* name;
    std::optional<QByteArray> file;
    const char* expected;
  };
  const Case cases[] = {
      {"missing", std::nullopt, "{}"},
      {"empty", QByteArray(), "{}"},
      {"malformed", QByteArray(R"({"loan": {"amount": 1)"), "{}"},
      {"not an object", QByteArray("[1,2]"), "{}"},
      {"a number past a double", QByteArray(R"({"loan":{"amount":1e400}})"), "{}"},
      {"mixed", QByteArray(R"({"loan":{"amount":5.0,"months":"x"},"mortgage":3,"savings":{}})"),
       R"({"loan":{"amount":5.0,"months":"x"},"savings":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CalcStoreFolder folder;
    if (c.file) folder.put(*c.file);
    EXPECT_EQ(dumpJson(folder.stored()), c.expected);
  }
}

TEST(CalculatorsStoreSave, AnEntryReplacesItsOwnAndKeepsTheOthersInPlace) {
  CalcStoreFolder folder;
  folder.put(R"({"loan":{"amount":1.0},"savings":{"opening":2.0},"junk":7})");
  folder.store->saveEntry(QStringLiteral("loan"), ordered_json{{"amount", 1000.0}, {"months", 12}}).waitForFinished();
  EXPECT_EQ(folder.contents(), QByteArray(R"({"loan":{"amount":1000.0,"months":12},"savings":{"opening":2.0}})"));
  folder.store->saveEntry(QStringLiteral("mortgage"), ordered_json{{"term", 30}}).waitForFinished();
  EXPECT_EQ(dumpJson(folder.stored()),
            R"({"loan":{"amount":1000.0,"months":12},"savings":{"opening":2.0},"mortgage":{"term":30}})");
}

TEST(CalculatorsStoreSave, AFailedWriteIsSilentAndChangesNothing) {
  for (const bool readOnlyFolder : {true, false}) {
    SCOPED_TRACE(readOnlyFolder ? "a read-only folder" : "a folder where the temporary file goes");
    CalcStoreFolder folder;
    folder.put(R"({"loan":{"amount":1.0}})");
    const QFile::Permissions all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    if (readOnlyFolder) {
      QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
      QFile probe(folder.file() + QStringLiteral(".probe"));
      if (probe.open(QIODevice::WriteOnly)) {
        // Permissions do not bind this user (root): the other case covers it.
        probe.remove();
        QFile::setPermissions(folder.path(), all);
        continue;
      }
    } else {
      ASSERT_TRUE(QDir().mkpath(folder.file() + QStringLiteral(".tmp/blocked")));
    }
    QFuture<void> write = folder.store->saveEntry(QStringLiteral("loan"), ordered_json{{"amount", 9.0}});
    write.waitForFinished();
    EXPECT_FALSE(write.isCanceled());
    QFile::setPermissions(folder.path(), all);
    EXPECT_EQ(folder.contents(), QByteArray(R"({"loan":{"amount":1.0}})"));
  }
}

class Form : public ::testing::Test {
 protected:
  std::unique_ptr<CalcForm> open(ordered_json stored, NumberMarks marks = {}) {
    auto form = std::make_unique<CalcForm>(marks, QStringLiteral("loan"), [this] { ++changes; }, std::move(stored),
                                           folder.store, folder.clock);
    form->number(QStringLiteral("amount"), 1000);
    form->integer(QStringLiteral("months"), 12);
    form->number(QStringLiteral("rate"), 10, 3);
    return form;
  }
  CalcStoreFolder folder;
  int changes = 0;
};

TEST_F(Form, StoredValuesOfTheRightKindReplaceTheDefaults) {
  struct Case {
    const char* stored;
    double amount;
    std::int64_t months;
    const char* amountText;
  };
  const Case cases[] = {
      {"{}", 1000, 12, "1000.00"},
      {R"({"amount":2500.456})", 2500.46, 12, "2500.46"},
      {R"({"amount":"7","months":12.0})", 1000, 12, "1000.00"},
      {R"({"months":24.0})", 1000, 24, "1000.00"},
      {R"({"months":12.5})", 1000, 12, "1000.00"},
      {R"({"months":"24"})", 1000, 12, "1000.00"},
      {R"({"months":1201})", 1000, 12, "1000.00"},
      {R"({"months":1200})", 1000, 1200, "1000.00"},
      {R"({"months":-7})", 1000, -7, "1000.00"},
      {R"({"months":1e300})", 1000, 12, "1000.00"},
      {R"({"amount":-3})", -3, 12, "-3.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const auto form = open(parseOrderedJsonOrThrow(c.stored));
    EXPECT_DOUBLE_EQ(form->n(QStringLiteral("amount")), c.amount);
    EXPECT_EQ(form->i(QStringLiteral("months")), c.months);
    EXPECT_EQ(form->text(QStringLiteral("amount")), QString::fromLatin1(c.amountText));
  }
  // JSON text holds no infinity, but an entry handed over may.
  const auto infinite = open(ordered_json{{"amount", std::numeric_limits<double>::infinity()},
                                          {"months", std::numeric_limits<double>::quiet_NaN()}});
  EXPECT_DOUBLE_EQ(infinite->n(QStringLiteral("amount")), 1000);
  EXPECT_EQ(infinite->i(QStringLiteral("months")), 12);
}

TEST_F(Form, TextsFollowTheMarksAndThePlaces) {
  const auto form = open(ordered_json::object(), NumberMarks{QStringLiteral(","), QStringLiteral(".")});
  EXPECT_EQ(form->text(QStringLiteral("amount")), QStringLiteral("1000,00"));
  EXPECT_EQ(form->text(QStringLiteral("rate")), QStringLiteral("10,000"));
  EXPECT_EQ(form->text(QStringLiteral("months")), QStringLiteral("12"));
  form->edit(QStringLiteral("amount"), QStringLiteral("1.234,5"));
  EXPECT_DOUBLE_EQ(form->n(QStringLiteral("amount")), 1234.5);
}

TEST_F(Form, OnlyReadableEditsChangeTheValues) {
  struct Step {
    const char* key;
    const char* text;
    double amount;
    std::int64_t months;
    bool accepted;
  };
  const Step steps[] = {
      {"amount", "250.5", 250.5, 12, true},     {"amount", "1 000", 250.5, 12, false},
      {"amount", "\u22125", 250.5, 12, false},   {"amount", "", 0, 12, true},
      {"months", "1201", 0, 12, false},         {"months", "1200", 0, 1200, true},
      {"months", "-3", 0, -3, true},            {"months", "+4", 0, 4, true},
      {"months", "4.5", 0, 4, false},           {"months", "", 0, 0, true},
      {"unknown", "5", 0, 0, false},
  };
  const auto form = open(ordered_json::object());
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.key) + " <- " + s.text);
    const int before = changes;
    form->edit(QString::fromLatin1(s.key), QString::fromUtf8(s.text));
    EXPECT_DOUBLE_EQ(form->n(QStringLiteral("amount")), s.amount);
    EXPECT_EQ(form->i(QStringLiteral("months")), s.months);
    EXPECT_EQ(changes - before, s.accepted ? 1 : 0);
  }
}

TEST_F(Form, SavesSixHundredMillisecondsAfterTheLastAcceptedEdit) {
  const auto form = open(ordered_json::object());
  form->setExtraValues([] { return ordered_json{{"start", "2026-03-14"}}; });
  form->edit(QStringLiteral("amount"), QStringLiteral("12"));
  folder.clock->advance(std::chrono::milliseconds(400));
  form->edit(QStringLiteral("months"), QStringLiteral("24"));
  folder.clock->advance(std::chrono::milliseconds(599));
  folder.settle();
  EXPECT_FALSE(folder.stored().contains("loan"));
  EXPECT_TRUE(form->savePending());
  folder.clock->advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(form->savePending());
  folder.settle();
  EXPECT_EQ(dumpJson(folder.stored()["loan"]), R"({"amount":12.0,"rate":10.0,"months":24,"start":"2026-03-14"})");
}

TEST_F(Form, DisposingStoresAPendingSaveUnlessTheConditionRefuses) {
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    CalcStoreFolder fresh;
    auto form = std::make_unique<CalcForm>(NumberMarks{}, QStringLiteral("loan"), [] {}, ordered_json::object(),
                                           fresh.store, fresh.clock);
    form->number(QStringLiteral("amount"), 1000);
    form->setSaveCondition([allowed] { return allowed; });
    form->edit(QStringLiteral("amount"), QStringLiteral("5"));
    fresh.clock->advance(std::chrono::milliseconds(100));
    form.reset();
    fresh.settle();
    EXPECT_EQ(fresh.stored().contains("loan"), allowed);
    EXPECT_EQ(fresh.clock->pendingTimers(), 0);
  }
  // Without a pending save, closing writes nothing.
  auto idle = open(ordered_json::object());
  idle.reset();
  folder.settle();
  EXPECT_FALSE(folder.stored().contains("loan"));
}

}  // namespace
}  // namespace pv
