#include "investments/currency_settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "database/engine/connection.h"
#include "database/engine/result_row.h"
#include "database/engine/statement.h"
#include "database/tables/currencies_table.h"
#include "database/tests/database_doubles.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

Currency currency(const char* code) {
  Currency row;
  row.code = QString::fromLatin1(code);
  return row;
}

TEST(CustomCurrencyChecks, EachProblemHasItsWords) {
  const std::vector<Currency> document = {currency("USD"), currency(" zzq ")};
  struct Case {
    QString code;
    QString name;
    std::optional<QString> codeWords;
    std::optional<QString> nameWords;
  };
  const Case cases[] = {
      {u"A"_s, u"Token"_s, u"Use 2 to 5 capital letters."_s, std::nullopt},
      {u"EUR"_s, u"Token"_s, u"EUR is a standard currency. Choose it from the currency list instead."_s, std::nullopt},
      {u"XAU"_s, u"Token"_s, u"XAU is an ISO currency code. Choose another code."_s, std::nullopt},
      {u" zzq "_s, u"Token"_s, u"This document already has a currency ZZQ."_s, std::nullopt},
      {u"ABC"_s, u"  "_s, std::nullopt, u"Enter a name."_s},
      {u"abc"_s, u"Token"_s, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const CustomCurrencyChecks checks = checkCustomCurrency(c.code, c.name, document);
    EXPECT_EQ(checks.code, c.codeWords) << c.code.toStdString();
    EXPECT_EQ(checks.name, c.nameWords) << c.code.toStdString();
    EXPECT_EQ(checks.passed(), !c.codeWords && !c.nameWords) << c.code.toStdString();
  }
}

TEST(CustomCurrencyAdd, AddsAGoodOneAndRefusesInWordsWritingNothing) {
  testing::DatabaseFixture f;
  std::unique_ptr<AppDatabase> db = AppDatabase::forFile(f.file(u"doc.pvdb"_s), f.services());
  const auto count = [&] {
    return db->run<qint64>([](Connection& c) {
                Statement select = c.prepare("SELECT COUNT(*) FROM currencies");
                select.step();
                return select.row().integer(0);
              }).result();
  };
  const qint64 before = count();
  const CustomCurrencyAdded added = addCustomCurrency(*db, u" zzq "_s, 2, u" Tokens "_s, u"T"_s).result();
  EXPECT_EQ(added.refused, std::nullopt);
  EXPECT_GT(added.id, 0);
  EXPECT_EQ(count(), before + 1);

  EXPECT_EQ(addCustomCurrency(*db, u"ZZQ"_s, 2, u"More"_s, u""_s).result().refused,
            u"This document already has a currency ZZQ."_s);
  EXPECT_EQ(addCustomCurrency(*db, u"ZZR"_s, 9, u"More"_s, u""_s).result().refused, u"must be 0 to 4"_s);
  EXPECT_EQ(count(), before + 1);
}

}  // namespace
}  // namespace pv
