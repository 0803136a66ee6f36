// The split sheet driven through its controls: the live preview of each
// method, the refusals shown as the allocator words them, saving (and a
// failed save that keeps the form and its uid), people, editing, and an
// expense the sheet cannot keep opening read-only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "core/tests/test_application.h"
#include "core/uid.h"
#include "database/tests/qt_printing.h"
#include "split/records/split_store.h"
#include "split/state/split_number_marks.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/split/split_sheet.h"

namespace pv {
namespace {

using testsupport::spinUntil;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

const QString kAnn = QString(32, u'a');
const QString kBob = QString(32, u'b');

// People and expenses in memory; a write fails while `failing` is set.
class MemoryStore final : public SplitStore {
 public:
  std::vector<SplitPerson> people() const override { return people_; }
  std::vector<SplitExpense> expenses() const override { return saved; }
  std::vector<Settlement> settlements() const override { return {}; }
  QFuture<void> saveExpense(const SplitExpense& expense) override {
    attempts.push_back(expense);
    if (failing) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("disk I/O error")));
    saved.push_back(expense);
    notifyListeners();
    return QtFuture::makeReadyFuture();
  }
  QFuture<SplitPerson> addPerson(const QString& name) override {
    if (failing) {
      return QtFuture::makeExceptionalFuture<SplitPerson>(std::make_exception_ptr(std::runtime_error("disk I/O error")));
    }
    SplitPerson person;
    person.uid = newUid();
    person.name = name.trimmed();
    add(person);
    return QtFuture::makeReadyFuture(person);
  }
  QFuture<void> addSettlement(const Settlement&) override { return QtFuture::makeReadyFuture(); }
  QFuture<void> deleteExpense(const QString&) override { return QtFuture::makeReadyFuture(); }

  void add(SplitPerson person) {
    people_.push_back(std::move(person));
    std::sort(people_.begin(), people_.end(),
              [](const SplitPerson& a, const SplitPerson& b) { return a.name.toLower() < b.name.toLower(); });
    notifyListeners();
  }

  bool failing = false;
  std::vector<SplitExpense> attempts;
  std::vector<SplitExpense> saved;

 private:
  std::vector<SplitPerson> people_;
};

const SettableProvider<NumberMarks> testMarks(QStringLiteral("testMarks"), NumberMarks{});

class SplitSheetTest : public ::testing::Test {
 protected:
  SplitSheetTest() {
    store->add({.uid = kAnn, .name = "Ann", .deletedAt = std::nullopt, .linkedMemberId = "m1", .sourceGroupId = std::nullopt});
    store->add({.uid = kBob, .name = "Bob", .deletedAt = std::nullopt, .linkedMemberId = std::nullopt,
                .sourceGroupId = std::nullopt});
    parent.resize(900, 800);
    parent.show();
  }
  ~SplitSheetTest() override { delete sheet.data(); }

  SplitSheet* open(SplitSheetInputs inputs = {}) {
    sheet = new SplitSheet(container, store, std::move(inputs), &parent);
    static_cast<QWidget*>(sheet.data())->show();
    return sheet.data();
  }
  template <class W = QWidget>
  W* find(const QString& name) const {
    W* found = sheet->findChild<W*>(name);
    EXPECT_NE(found, nullptr) << name.toStdString();
    return found;
  }
  void click(const QString& name) { QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton); }
  void type(const QString& name, const QString& text) {
    auto* field = find<QLineEdit>(name);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  QString result() const {
    auto* line = sheet->findChild<QLabel*>(QStringLiteral("split-result"));
    return line != nullptr && line->isVisibleTo(sheet) ? line->text() : QString();
  }
  QString share(const QString& key) const {
    auto* label = sheet->findChild<QLabel*>(QStringLiteral("share-") + key);
    return label != nullptr ? label->text() : QStringLiteral("(none)");
  }
  QStringList shareOrder() const {
    QList<QLabel*> labels;
    for (QLabel* label : sheet->findChildren<QLabel*>()) {
      if (label->objectName().startsWith(u"share-")) labels.push_back(label);
    }
    QApplication::processEvents();
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    QStringList keys;
    for (QLabel* label : labels) keys.append(label->objectName().mid(6, 4));
    return keys;
  }
  QString failure() const {
    auto* line = sheet->findChild<QLabel*>(QStringLiteral("split-failure"));
    return line != nullptr && line->isVisibleTo(sheet) ? line->text() : QString();
  }
  QString payer() const { return find<QComboBox>(QStringLiteral("payer"))->currentData().toString(); }
  void snap(const QString& name) { testsupport::saveScreenshot(*sheet, name); }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  StateContainer container{{Override::of(numberMarksProvider,
                                         ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                                       [](Ref& ref) { return ref.watch(testMarks); }))}};
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  QWidget parent;
  QPointer<SplitSheet> sheet;
};

TEST_F(SplitSheetTest, ANewSheetSplitsEquallyAndShowsEveryShareLive) {
  open();
  EXPECT_EQ(sheet->windowTitle(), "Split a bill");
  EXPECT_LE(sheet->width(), SplitSheet::kMaxWidth);
  EXPECT_TRUE(find<QToolButton>("person-me")->isChecked());
  EXPECT_EQ(find<QToolButton>("person-me")->text(), "You");
  EXPECT_FALSE(find<QToolButton>("person-" + kBob)->isChecked());
  EXPECT_EQ(find<QToolButton>("person-" + kAnn)->toolTip(), "In Pennyvane — your shares reach them directly");
  EXPECT_TRUE(find<QPushButton>("method-equal")->isChecked());
  EXPECT_EQ(payer(), "me");
  EXPECT_EQ(result(), "Enter the total amount");

  type("split-total", "30");
  EXPECT_EQ(result(), "");
  EXPECT_EQ(share("me"), "30.00 USD");
  click("person-" + kAnn);
  click("person-" + kBob);
  type("split-total", "100");
  EXPECT_EQ(share(kAnn), "33.34 USD");
  EXPECT_EQ(share(kBob), "33.33 USD");
  EXPECT_EQ(share("me"), "33.33 USD");
  EXPECT_EQ(shareOrder(), (QStringList{"aaaa", "bbbb", "me"})) << "\"me\" comes after hexadecimal uids";
  snap("split_sheet_equal");
}

TEST_F(SplitSheetTest, TypedAmountsFollowTheNumberMarks) {
  open();
  type("split-total", "12,5");
  EXPECT_EQ(share("me"), "12.50 USD");
  EXPECT_EQ(find<QLabel>("split-total-understood")->text(), "= 12.50");
  type("split-total", "1,234.50");
  EXPECT_EQ(result(), "Enter the total amount");

  container.set(testMarks, NumberMarks{.decimal = ",", .group = "."});
  type("split-total", "1.234,5");
  EXPECT_EQ(find<QLabel>("split-total-understood")->text(), "= 1.234,50");
  EXPECT_EQ(share("me"), "1234,50 USD");
}

TEST_F(SplitSheetTest, EachMethodShowsItsRowsAndRefusalsUnchanged) {
  open();
  click("person-" + kAnn);
  type("split-total", "90");

  click("method-percentage");
  type("per-person-" + kAnn, "60");
  type("per-person-me", "30");
  EXPECT_EQ(result(), "percentages must sum to exactly 100, got 90");
  EXPECT_EQ(share("me"), "(none)");
  snap("split_sheet_refusal");
  type("per-person-me", "40");
  EXPECT_EQ(share(kAnn), "54.00 USD");
  snap("split_sheet_percentage");

  click("method-exact");
  EXPECT_EQ(find<QLineEdit>("per-person-me")->text(), "40") << "the percentage fields serve exact shares too";
  type("per-person-" + kAnn, "55");
  EXPECT_EQ(result(), "exact shares (Σ=95) must equal the base amount (90)");
  type("per-person-" + kAnn, "50");
  EXPECT_EQ(share("me"), "40.00 USD");
  snap("split_sheet_exact");

  click("method-weights");
  EXPECT_EQ(find<QLabel>("weight-me")->text(), "1");
  click("weight-plus-me");
  EXPECT_EQ(share("me"), "60.00 USD");
  click("weight-minus-" + kAnn);
  click("weight-minus-" + kAnn);
  EXPECT_EQ(find<QLabel>("weight-" + kAnn)->text(), "0") << "a weight stops at 0";
  for (int i = 0; i < 100; ++i) click("weight-plus-me");
  EXPECT_EQ(find<QLabel>("weight-me")->text(), "99") << "and at 99";
  EXPECT_EQ(share("me"), "90.00 USD");
  snap("split_sheet_shares");

  click("method-items");
  click("add-item");
  click("add-item");
  type("item-amount-0", "60");
  type("item-amount-1", "30");
  EXPECT_TRUE(find<QLabel>("item-0-everyone")->isVisibleTo(sheet));
  EXPECT_EQ(share(kAnn), "45.00 USD");
  click(QStringLiteral("item-0-assignee-") + kAnn);
  EXPECT_EQ(sheet->findChild<QLabel*>("item-0-everyone"), nullptr);
  EXPECT_EQ(share(kAnn), "75.00 USD");
  snap("split_sheet_items");
  click("person-" + kAnn);  // its only assignee leaves: the line is everyone's again
  EXPECT_EQ(share("me"), "90.00 USD");
  click("item-remove-0");
  EXPECT_EQ(result(), "items (Σ=30) must equal the base amount (90)");
}

TEST_F(SplitSheetTest, ThePayerFollowsWhoShares) {
  open();
  type("split-total", "10");
  click("person-" + kBob);
  ASSERT_EQ(find<QComboBox>("payer")->count(), 2);
  find<QComboBox>("payer")->setCurrentIndex(0);
  emit find<QComboBox>("payer")->activated(0);
  EXPECT_EQ(payer(), kBob);
  click("person-me");
  click("person-" + kAnn);
  EXPECT_EQ(payer(), kBob);
  click("person-" + kBob);
  EXPECT_EQ(payer(), kAnn) << "the smallest key shared";
  click("person-" + kAnn);
  EXPECT_EQ(result(), "Pick at least one person");
  click("person-me");
  EXPECT_EQ(payer(), "me");
}

TEST_F(SplitSheetTest, SavingHandsTheExpenseToTheStoreAndCloses) {
  QFuture<std::optional<SplitExpense>> closed =
      SplitSheet::show(container, &parent, store, {.initialTotal = dec("42.5"), .initialCurrency = "EUR",
                                                   .initialDescription = QStringLiteral("Groceries")});
  ASSERT_TRUE(spinUntil([&] { return (sheet = parent.findChild<SplitSheet*>()) != nullptr; }));
  EXPECT_EQ(find<QLineEdit>("split-total")->text(), "42.5");
  EXPECT_EQ(find<QLineEdit>("split-description")->text(), "Groceries");
  click("person-" + kBob);
  type("split-tax", "0");
  type("split-tip", "..");
  const QString uid = *sheet->newExpenseUid();
  click("save-split");
  ASSERT_TRUE(spinUntil([&] { return closed.isFinished(); }));
  ASSERT_TRUE(closed.result().has_value());
  const SplitExpense saved = *closed.result();
  EXPECT_EQ(store->saved, std::vector<SplitExpense>{saved});
  EXPECT_EQ(saved.uid, uid);
  EXPECT_EQ(saved.currency, "EUR");
  EXPECT_EQ(saved.total, dec("42.5"));
  EXPECT_EQ(saved.participantIds, (QStringList{kBob, "me"}));
  EXPECT_EQ(saved.payments, (std::vector<Payment>{{"me", dec("42.5")}}));
  EXPECT_TRUE(saved.adjustments.empty()) << "a tax of 0 and an unreadable tip add nothing";
  EXPECT_EQ(saved.description, "Groceries");
  EXPECT_EQ(saved.minorUnitDigits, 2);
  EXPECT_TRUE(saved.occurredAt.has_value());
  EXPECT_TRUE(spinUntil([&] { return sheet.isNull(); }));
}

TEST_F(SplitSheetTest, AFailedSaveKeepsTheFormAndItsUid) {
  open();
  type("split-total", "20");
  type("split-tax", "2");
  store->failing = true;
  click("save-split");
  ASSERT_TRUE(spinUntil([&] { return !failure().isEmpty(); }));
  EXPECT_EQ(failure(), "Something went wrong. Please try again.");
  EXPECT_TRUE(find<QPushButton>("save-split")->isEnabled());
  EXPECT_EQ(find<QLineEdit>("split-total")->text(), "20");
  EXPECT_FALSE(sheet.isNull());
  snap("split_sheet_save_failed");

  store->failing = false;
  click("save-split");
  ASSERT_TRUE(spinUntil([&] { return store->saved.size() == 1; }));
  ASSERT_EQ(store->attempts.size(), 2U);
  EXPECT_EQ(store->attempts[0].uid, store->attempts[1].uid);
  EXPECT_EQ(store->saved[0].adjustments.size(), 1U);
  EXPECT_EQ(store->saved[0].adjustments[0].kind, AdjustmentKind::tax);
}

TEST_F(SplitSheetTest, AddingAPersonReusesAKnownNameAndSelectsIt) {
  SplitPerson spaced;
  spaced.uid = QString(32, u'c');
  spaced.name = "Alice ";
  store->add(spaced);
  open();
  type("new-person", "alice");
  QTest::keyClick(find<QLineEdit>("new-person"), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return find<QToolButton>("person-" + spaced.uid)->isChecked(); }));
  EXPECT_EQ(store->people().size(), 3U);
  EXPECT_EQ(find<QLineEdit>("new-person")->text(), "");

  type("new-person", "Dora");
  click("add-person");
  ASSERT_TRUE(spinUntil([&] { return store->people().size() == 4; }));
  QString doraUid;
  for (const SplitPerson& person : store->people()) {
    if (person.name == "Dora") doraUid = person.uid;
  }
  ASSERT_TRUE(spinUntil([&] {
    auto* chip = sheet->findChild<QToolButton*>("person-" + doraUid);
    return chip != nullptr && chip->isChecked();
  }));

  store->failing = true;
  type("new-person", "Eve");
  click("add-person");
  ASSERT_TRUE(spinUntil([&] { return !failure().isEmpty(); }));
  EXPECT_EQ(failure(), "Something went wrong. Please try again.");
  type("new-person", "Ev");
  EXPECT_EQ(failure(), "") << "any change clears the failure";
}

TEST_F(SplitSheetTest, ReturnInTheNameFieldAddsThePersonAndDoesNotSave) {
  open();
  type("split-total", "20");
  type("new-person", "Dora");
  QTest::keyClick(find<QLineEdit>("new-person"), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return store->people().size() == 3; }));
  ASSERT_TRUE(spinUntil([&] { return find<QLineEdit>("new-person")->text().isEmpty(); }));
  EXPECT_TRUE(store->attempts.empty()) << "the form stays open for the new person";
  EXPECT_FALSE(sheet.isNull());
}

TEST_F(SplitSheetTest, EditingKeepsWhatTheSheetDoesNotShow) {
  SplitExpense editing;
  editing.uid = "e1";
  editing.currency = "USD";
  editing.total = dec("66");
  editing.payments = {{kBob, dec("66")}};
  editing.participantIds = {kAnn, "me"};
  editing.method = SplitMethod::percentage;
  editing.percentages.set(kAnn, dec("50"));
  editing.percentages.set("me", dec("50"));
  editing.adjustments = {{AdjustmentKind::tip, dec("6"), AdjustmentAllocation::proportional, {}}};
  editing.description = "Taxi";
  editing.occurredAt = SplitMoment(1'700'000'000'123'456);
  editing.sourceReceiptUid = "r9";
  editing.minorUnitDigits = 3;
  open({.editing = editing});
  EXPECT_EQ(sheet->windowTitle(), "Edit split");
  EXPECT_EQ(find<QLineEdit>("per-person-me")->text(), "50");
  EXPECT_EQ(find<QLineEdit>("split-tip")->text(), "6");
  EXPECT_EQ(payer(), kAnn) << "a payer who does not share moves to the smallest key";
  EXPECT_EQ(share("me"), "33.00 USD");
  EXPECT_FALSE(sheet->newExpenseUid().has_value());
  click("save-split");
  ASSERT_TRUE(spinUntil([&] { return store->saved.size() == 1; }));
  const SplitExpense& saved = store->saved[0];
  EXPECT_EQ(saved.uid, "e1");
  EXPECT_EQ(saved.occurredAt, editing.occurredAt);
  EXPECT_EQ(saved.sourceReceiptUid, "r9");
  EXPECT_EQ(saved.minorUnitDigits, 2);
  EXPECT_EQ(saved.payments, (std::vector<Payment>{{kAnn, dec("66")}}));
}

TEST_F(SplitSheetTest, AnExpenseTheSheetCannotKeepOpensReadOnly) {
  SplitExpense kept;
  kept.uid = "e2";
  kept.currency = "USD";
  kept.total = dec("95");
  kept.payments = {{"me", dec("50")}, {kAnn, dec("45")}};
  kept.participantIds = {kAnn, "me"};
  kept.adjustments = {{AdjustmentKind::discount, dec("5"), AdjustmentAllocation::proportional, {}}};
  open({.editing = kept});
  EXPECT_EQ(find<QLabel>("split-read-only")->text(),
            "Read only: this split has fees or discounts and several payments, which this editor cannot keep.");
  EXPECT_FALSE(find<QPushButton>("save-split")->isEnabled());
  EXPECT_TRUE(find<QLineEdit>("split-total")->isReadOnly());
  EXPECT_FALSE(find<QToolButton>("person-me")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("method-weights")->isEnabled());
  EXPECT_EQ(share("me"), "47.50 USD") << "the shares of the expense as it is stored";
  snap("split_sheet_read_only");
  click("save-split");
  QApplication::processEvents();
  EXPECT_TRUE(store->attempts.empty());
}

}  // namespace
}  // namespace pv
