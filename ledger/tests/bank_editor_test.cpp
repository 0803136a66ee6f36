// The bank form's rules below the screen: the name's words, the opening
// fields and what a save writes or refuses.
#include "ledger/editing/bank_editor.h"

#include <gtest/gtest.h>

#include <variant>

#include "ledger/tests/ledger_document_test.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(BankEditorChecks, TheNameIsRequiredAndAtMost200Characters) {
  struct Case {
    QString typed;
    std::optional<QString> words;
  };
  const Case cases[] = {{u""_s, u"Bank name is required."_s},
                        {u"   "_s, u"Bank name is required."_s},
                        {QString(201, u'x'), u"Bank name must be at most 200 characters."_s},
                        {QString(200, u'x'), std::nullopt},
                        {u"  Full Bank "_s, std::nullopt}};
  for (const Case& c : cases) {
    BankEditor editor(std::nullopt);
    editor.fields().name = c.typed;
    EXPECT_EQ(editor.validate(), c.words) << c.typed.toStdString();
  }
}

TEST(BankEditorOpening, AStoredBankFillsEveryFieldAndANewOneNone) {
  Bank bank;
  bank.id = 2;
  bank.name = u"Full"_s;
  bank.country = u"Spain"_s;
  bank.phone = u"+34 1"_s;
  bank.website = u"full.example"_s;
  bank.address = u"Calle 1"_s;
  bank.bankNumber = u"0049"_s;
  bank.swiftCode = u"FULLESMM"_s;
  bank.comment = u"Main branch"_s;
  const BankFormFields opened = BankEditor(bank).fields();
  EXPECT_EQ(QStringList({opened.name, opened.country, opened.phone, opened.website, opened.address, opened.bankNumber,
                         opened.swiftCode, opened.transferCode, opened.comment})
                .join(u'|'),
            u"Full|Spain|+34 1|full.example|Calle 1|0049|FULLESMM||Main branch"_s);
  const BankFormFields blank = BankEditor(std::nullopt).fields();
  EXPECT_TRUE(blank.name.isEmpty() && blank.country.isEmpty() && blank.comment.isEmpty());
}

class BankEditorSave : public testsupport::LedgerDocumentTest {
 protected:
  QString banks() {
    return cells(u"SELECT id, name, country, address, phone, website, comment, bank_number, swift_code, "
                 "transfer_code FROM banks ORDER BY id"_s);
  }
  BankSaveResult saved(const BankEditor& editor) { return editor.save(*db).result(); }
};

TEST_F(BankEditorSave, AnAddAndAnEditStoreTheFieldsTrimmedAndBlankCodesAsNone) {
  exec(u"INSERT INTO banks (id, name, swift_code, uid, updated_at) VALUES (2, 'Full', 'FULLESMM', 'b2', 1)"_s);
  Bank full;
  full.id = 2;
  full.name = u"Full"_s;
  full.swiftCode = u"FULLESMM"_s;
  BankEditor edit(full);
  edit.fields().name = u"  Full Bank "_s;
  edit.fields().swiftCode = u"  "_s;
  edit.fields().comment = u" ok "_s;
  const BankSaveResult changed = saved(edit);
  ASSERT_TRUE(std::holds_alternative<BankSaved>(changed));
  EXPECT_EQ(std::get<BankSaved>(changed).id, 2);

  BankEditor add(std::nullopt);
  add.fields() = BankFormFields{.name = u"New Bank"_s,
                                .country = u" Chile "_s,
                                .phone = u" 1 "_s,
                                .website = u" new.example "_s,
                                .address = u" Av 2 \n"_s,
                                .bankNumber = u" 7 "_s};
  const BankSaveResult added = saved(add);
  ASSERT_TRUE(std::holds_alternative<BankSaved>(added));
  EXPECT_EQ(std::get<BankSaved>(added).id, 3);
  EXPECT_EQ(banks(), u"2|Full Bank|||||ok|-|-|-,3|New Bank|Chile|Av 2|1|new.example|-|7|-|-"_s);
}

TEST_F(BankEditorSave, ARefusedNameOrAFailedWriteIsWordedAndLeavesNoRow) {
  BankEditor blank(std::nullopt);
  const QFuture<BankSaveResult> refused = blank.save(*db);
  ASSERT_TRUE(refused.isFinished()) << "the check answers at once";
  ASSERT_TRUE(std::holds_alternative<BankSaveRefused>(refused.result()));
  EXPECT_EQ(std::get<BankSaveRefused>(refused.result()).words, u"Bank name is required."_s);

  exec(u"CREATE TRIGGER refuse_banks BEFORE INSERT ON banks BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
  BankEditor named(std::nullopt);
  named.fields().name = u"Refused Bank"_s;
  const BankSaveResult failed = saved(named);
  ASSERT_TRUE(std::holds_alternative<BankSaveRefused>(failed));
  EXPECT_EQ(std::get<BankSaveRefused>(failed).words, u"Something went wrong. Please try again."_s);
  EXPECT_EQ(banks(), QString());
}

}  // namespace
}  // namespace pv
