// The splits page driven through its controls: both empty states, the list
// and its rows, balances per currency, the settle-up sheet (prefill, bad
// amounts, a double press, a retry under one uid, a failed write), sharing,
// deleting, the sign-in requirement and the page's loading and failure.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/navigation/destination_ids.h"
#include "app/navigation/shell_inputs.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/tests/scripted_auth_service.h"
#include "core/testing/fake_clock.h"
#include "core/tests/test_application.h"
#include "database/tests/qt_printing.h"
#include "split/records/database_split_store.h"
#include "split/records/split_store.h"
#include "split/state/split_store_state.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/tests/scoped_app_theme.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/split/settle_up_sheet.h"
#include "ui/split/split_sheet.h"
#include "ui/split/splits_home_view.h"
#include "ui/split/splits_page.h"
#include "ui/split/splits_page_actions.h"

namespace pv {
namespace {

using testsupport::spinUntil;

Decimal dec(const char* text) { return *Decimal::parse(std::string_view(text)); }

std::exception_ptr diskError() { return std::make_exception_ptr(std::runtime_error("disk I/O error")); }

// Splits in memory. A write fails while `failing` is set; a settle-up waits
// for the test while `holdSettlements` is set.
class MemoryStore final : public SplitStore {
 public:
  std::vector<SplitPerson> people() const override { return people_; }
  std::vector<SplitExpense> expenses() const override { return expenses_; }
  std::vector<Settlement> settlements() const override { return settlements_; }
  QFuture<void> saveExpense(const SplitExpense& expense) override {
    expenses_.insert(expenses_.begin(), expense);
    notifyListeners();
    return QtFuture::makeReadyFuture();
  }
  QFuture<SplitPerson> addPerson(const QString&) override {
    return QtFuture::makeExceptionalFuture<SplitPerson>(diskError());
  }
  QFuture<void> addSettlement(const Settlement& settlement) override {
    attempts.push_back(settlement);
    if (holdSettlements) {
      held = std::make_shared<QPromise<void>>();
      held->start();
      heldSettlement = settlement;
      return held->future();
    }
    if (failing) return QtFuture::makeExceptionalFuture(diskError());
    keep(settlement);
    return QtFuture::makeReadyFuture();
  }
  QFuture<void> deleteExpense(const QString& uid) override {
    deletions.push_back(uid);
    if (failing) return QtFuture::makeExceptionalFuture(diskError());
    std::erase_if(expenses_, [&](const SplitExpense& e) { return e.uid == uid; });
    notifyListeners();
    return QtFuture::makeReadyFuture();
  }

  void keep(const Settlement& settlement) {
    settlements_.push_back(settlement);
    notifyListeners();
  }
  void release() {
    keep(heldSettlement);
    held->finish();
  }
  void addPersonNamed(const QString& uid, const QString& name) {
    people_.push_back({.uid = uid, .name = name, .deletedAt = std::nullopt, .linkedMemberId = std::nullopt,
                       .sourceGroupId = std::nullopt});
  }
  void addExpense(SplitExpense expense) { expenses_.push_back(std::move(expense)); }

  bool failing = false;
  bool holdSettlements = false;
  std::shared_ptr<QPromise<void>> held;
  Settlement heldSettlement;
  std::vector<Settlement> attempts;
  std::vector<QString> deletions;

 private:
  std::vector<SplitPerson> people_;
  std::vector<SplitExpense> expenses_;
  std::vector<Settlement> settlements_;
};

// An equal split paid in full by the first participant.
SplitExpense expense(const char* uid, const char* total, QStringList participants, const char* currency = "USD") {
  SplitExpense made;
  made.uid = QString::fromUtf8(uid);
  made.currency = QString::fromUtf8(currency);
  made.total = dec(total);
  made.participantIds = participants;
  made.payments = {{participants.front(), made.total}};
  return made;
}

const SettableProvider<NumberMarks> testMarks(QStringLiteral("testMarks"), NumberMarks{});

class SplitsPageTest : public ::testing::Test {
 protected:
  SplitsPageTest() {
    store->addPersonNamed(QStringLiteral("ann"), QStringLiteral("Ann"));
    store->addPersonNamed(QStringLiteral("bob"), QStringLiteral("Bob"));
    window.resize(720, 560);
    snackBars = new SnackBarHost(&window, clock);
    window.show();
  }
  ~SplitsPageTest() override { delete home.data(); }

  SplitsHomeView* open(SplitsHomeInputs inputs = {}) {
    home = new SplitsHomeView(container, store, std::move(inputs), &window);
    home->resize(window.size());
    home->show();
    return home.data();
  }
  template <class W = QWidget>
  W* find(const QString& name, QWidget* in = nullptr) const {
    QWidget* root = in != nullptr ? in : &const_cast<QWidget&>(window);
    W* found = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      found = root->findChild<W*>(name);
      return found != nullptr;
    })) << name.toStdString();
    return found;
  }
  QString textOf(const QString& name, QWidget* in = nullptr) const {
    auto* label = find<QLabel>(name, in);
    return label != nullptr ? label->text() : QStringLiteral("(none)");
  }
  void showTab(int index) { home->tabs().setCurrentIndex(index); }
  SettleUpSheet* settleSheet(const QString& key) {
    QTest::mouseClick(find<QPushButton>(QStringLiteral("settle-") + key), Qt::LeftButton);
    SettleUpSheet* sheet = nullptr;
    EXPECT_TRUE(spinUntil([&] {
      sheet = window.findChild<SettleUpSheet*>();
      return sheet != nullptr && sheet->isVisible();
    }));
    return sheet;
  }
  void typeAmount(SettleUpSheet& sheet, const QString& text) {
    auto* field = find<QLineEdit>(QStringLiteral("settle-amount"), &sheet);
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
  }
  QString failureOf(SettleUpSheet& sheet) const {
    auto* line = sheet.findChild<QLabel*>(QStringLiteral("settle-failure"));
    return line != nullptr && line->isVisibleTo(&sheet) ? line->text() : QString();
  }
  QString snackText() const {
    SnackBar* bar = snackBars->current();
    return bar != nullptr ? bar->content().message : QString();
  }
  void snap(QWidget& widget, const QString& name) { testsupport::saveScreenshot(widget, name); }

  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<testsupport::ScriptedAuthService> auth = std::make_shared<testsupport::ScriptedAuthService>();
  StateContainer container{
      {Override::of(numberMarksProvider, ComputedProvider<NumberMarks>(QStringLiteral("numberMarksProvider"),
                                                                       [](Ref& ref) { return ref.watch(testMarks); })),
       Override::of(authServiceProvider,
                    ComputedProvider<std::shared_ptr<AuthService>>(
                        QStringLiteral("authServiceProvider"),
                        [auth = auth](Ref&) -> std::shared_ptr<AuthService> { return auth; }))}};
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(QDateTime(QDate(2024, 2, 15), QTime(12, 0)));
  QWidget window;
  SnackBarHost* snackBars = nullptr;
  QPointer<SplitsHomeView> home;
};

TEST_F(SplitsPageTest, ADocumentWithoutSplitsShowsBothEmptyStates) {
  open();
  EXPECT_EQ(home->tabs().tabText(0), "Splits");
  EXPECT_EQ(home->tabs().tabText(1), "Balances");
  EXPECT_FALSE(find<QPushButton>("redeem-invite")->isEnabled()) << "no redeem action is given";
  EXPECT_TRUE(find<QWidget>("splits-empty")->isVisible());
  EXPECT_EQ(textOf("splits-empty-title"), "Split a bill with friends");
  EXPECT_TRUE(find<QPushButton>("new-split")->isVisible());
  snap(window, "splits_empty");
  showTab(1);
  EXPECT_TRUE(find<QLabel>("balances-settled")->isVisible());
  EXPECT_EQ(textOf("balances-settled"), "All settled up 🎉");
  snap(window, "splits_balances_settled");
}

TEST_F(SplitsPageTest, RowsShowTitleDayOthersAndTotal) {
  SplitExpense plain = expense("e-plain", "12", {"me"});
  SplitExpense shared = expense("e-ann", "30", {"me", "ann"});
  shared.description = QStringLiteral("Dinner");
  shared.occurredAt = SplitMoment::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
  SplitExpense yen = expense("e-yen", "1500", {"bob", "ann", "me"}, "JPY");
  yen.minorUnitDigits = 0;
  store->addExpense(shared);
  store->addExpense(plain);
  store->addExpense(yen);
  open({.dayFormatter = [](const QDate& day) { return day.toString(Qt::ISODate); }});

  QWidget* row = find<QWidget>("split-e-plain");
  EXPECT_EQ(textOf("split-title", row), "Split");
  EXPECT_EQ(textOf("split-subtitle", row), "");
  EXPECT_EQ(textOf("split-total", row), "12.00 USD");
  row = find<QWidget>("split-e-ann");
  EXPECT_EQ(textOf("split-title", row), "Dinner");
  EXPECT_EQ(textOf("split-subtitle", row), "2024-03-05 · with Ann");
  row = find<QWidget>("split-e-yen");
  EXPECT_EQ(textOf("split-subtitle", row), "with Bob, Ann");
  EXPECT_EQ(textOf("split-total", row), "1500 JPY");
  EXPECT_EQ(find<QToolButton>("share-split-e-ann")->toolTip(), "Share this split");
  snap(window, "splits_list");

  container.set(testMarks, NumberMarks{.decimal = ",", .group = "."});
  EXPECT_TRUE(spinUntil([&] {
    QWidget* redrawn = window.findChild<QWidget*>("split-e-ann");
    auto* total = redrawn != nullptr ? redrawn->findChild<QLabel*>("split-total") : nullptr;
    return total != nullptr && total->text() == "30,00 USD";
  }));
}

TEST_F(SplitsPageTest, NewSplitAndARowOpenTheEditor) {
  SplitExpense dinner = expense("e1", "25", {"me", "ann"});
  dinner.description = QStringLiteral("Dinner");
  store->addExpense(dinner);
  open();
  const auto editorTitle = [&](const std::function<void()>& press) {
    press();
    QPointer<SplitSheet> sheet;
    EXPECT_TRUE(spinUntil([&] {
      sheet = window.findChild<SplitSheet*>();
      return sheet && sheet->isVisible();
    }));
    if (!sheet) return QString();
    const QString title = sheet->windowTitle();
    const QString total = sheet->findChild<QLineEdit*>("split-total")->text();
    sheet->reject();
    EXPECT_TRUE(spinUntil([&] { return sheet.isNull(); }));
    return title + u'|' + total;
  };
  EXPECT_EQ(editorTitle([&] { QTest::mouseClick(find<QPushButton>("new-split"), Qt::LeftButton); }), "Split a bill|");
  EXPECT_EQ(editorTitle([&] { QTest::mouseClick(find<QWidget>("split-e1"), Qt::LeftButton, {}, QPoint(40, 10)); }),
            "Edit split|25");
}

TEST_F(SplitsPageTest, BalancesHeadEachCurrencyOnlyWhenThereAreSeveral) {
  store->addExpense(expense("e1", "30", {"me", "ann"}));
  open();
  showTab(1);
  EXPECT_EQ(textOf("debt-title", find<QWidget>("debt-ann-me")), "Ann owes you");
  EXPECT_EQ(window.findChild<QLabel*>("balances-header-USD"), nullptr) << "one currency has no header";

  store->addExpense(expense("e2", "20", {"ann", "me"}, "EUR"));
  store->keep({.uid = "s0", .fromMemberId = "ann", .toMemberId = "me", .currency = "USD", .amount = dec("11.667"),
               .note = std::nullopt, .deletedAt = std::nullopt});
  QLabel* eur = find<QLabel>("balances-header-EUR");
  QLabel* usd = find<QLabel>("balances-header-USD");
  QLayout* column = eur->parentWidget()->layout();
  EXPECT_LT(column->indexOf(eur), column->indexOf(usd)) << "EUR comes before USD";
  EXPECT_EQ(textOf("debt-title", find<QWidget>("debt-me-ann")), "You owe Ann");
  EXPECT_EQ(textOf("debt-amount", find<QWidget>("debt-me-ann")), "10.00 EUR");
  EXPECT_EQ(textOf("debt-amount", find<QWidget>("debt-ann-me")), "3.333 USD") << "three places, not two";
  snap(window, "splits_balances_two_currencies");
}

TEST_F(SplitsPageTest, ARefusedExpenseIsNamedAndTheRestStillListed) {
  SplitExpense broken = expense("e-broken", "10", {"me", "ann"});
  broken.description = QStringLiteral("Taxi");
  broken.method = SplitMethod::exact;
  broken.exactShares.set(QStringLiteral("me"), dec("1"));
  store->addExpense(broken);
  store->addExpense(expense("e-good", "30", {"me", "ann"}));
  open({.skippedRows = 1});
  showTab(1);
  EXPECT_EQ(textOf("debt-amount", find<QWidget>("debt-ann-me")), "15.00 USD");
  const QString lines = textOf("balances-left-out");
  EXPECT_TRUE(lines.startsWith("Left out: Taxi — ")) << lines.toStdString();
  EXPECT_TRUE(lines.endsWith("Left out: 1 stored split record that could not be read.")) << lines.toStdString();
}

TEST_F(SplitsPageTest, ACommaPrefillIsRecordedAsTheExactAmount) {
  container.set(testMarks, NumberMarks{.decimal = ",", .group = "."});
  store->addExpense(expense("e1", "25", {"me", "ann"}));
  open();
  showTab(1);
  QPointer<SettleUpSheet> sheet = settleSheet("ann-me");
  ASSERT_TRUE(sheet);
  EXPECT_LE(sheet->width(), SettleUpSheet::kMaxWidth);
  EXPECT_EQ(textOf("settle-title", sheet), "Ann pays You");
  auto* field = find<QLineEdit>("settle-amount", sheet);
  EXPECT_EQ(field->text(), "12,5");
  EXPECT_TRUE(spinUntil([&] { return field->hasFocus(); }));
  QTest::mouseClick(find<QPushButton>("record-settlement", sheet), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
  ASSERT_EQ(store->settlements().size(), 1U);
  const Settlement kept = store->settlements().front();
  EXPECT_EQ(kept.amount, dec("12.5"));
  EXPECT_EQ(kept.fromMemberId, "ann");
  EXPECT_EQ(kept.toMemberId, "me");
  EXPECT_EQ(kept.currency, "USD");
  EXPECT_FALSE(kept.note.has_value());
  EXPECT_TRUE(find<QLabel>("balances-settled")->isVisible()) << "the store's notice redraws the balances";
}

TEST_F(SplitsPageTest, BadAmountsAndFailedWritesKeepTheSheetAndRecordNothing) {
  store->addExpense(expense("e1", "25", {"me", "ann"}));
  open();
  showTab(1);
  QPointer<SettleUpSheet> sheet = settleSheet("ann-me");
  ASSERT_TRUE(sheet);
  for (const QString& typed : {QStringLiteral("0"), QStringLiteral("-4"), QStringLiteral("")}) {
    SCOPED_TRACE(typed.toStdString());
    typeAmount(*sheet, typed);
    QTest::mouseClick(find<QPushButton>("record-settlement", sheet), Qt::LeftButton);
    EXPECT_EQ(failureOf(*sheet), "Enter a valid amount");
  }
  EXPECT_TRUE(store->attempts.empty());
  snap(*sheet, "splits_settle_up_error");
  typeAmount(*sheet, "5");
  EXPECT_EQ(failureOf(*sheet), "") << "typing clears the failure line";

  store->failing = true;
  QTest::mouseClick(find<QPushButton>("record-settlement", sheet), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !failureOf(*sheet).isEmpty(); }));
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_TRUE(store->settlements().empty());
  EXPECT_TRUE(find<QPushButton>("record-settlement", sheet)->isEnabled());

  store->failing = false;
  QTest::mouseClick(find<QPushButton>("record-settlement", sheet), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
  ASSERT_EQ(store->attempts.size(), 2U);
  EXPECT_EQ(store->attempts[0].uid, store->attempts[1].uid) << "a retry records under the same uid";
  ASSERT_EQ(store->settlements().size(), 1U);
  EXPECT_EQ(store->settlements().front().amount, dec("5"));
}

TEST_F(SplitsPageTest, ADoublePressRecordsOnce) {
  store->addExpense(expense("e1", "25", {"me", "ann"}));
  store->holdSettlements = true;
  open();
  showTab(1);
  QPointer<SettleUpSheet> sheet = settleSheet("ann-me");
  ASSERT_TRUE(sheet);
  auto* record = find<QPushButton>("record-settlement", sheet);
  QTest::mouseClick(record, Qt::LeftButton);
  EXPECT_FALSE(record->isEnabled());
  QTest::keyClick(find<QLineEdit>("settle-amount", sheet), Qt::Key_Return);
  EXPECT_EQ(store->attempts.size(), 1U);
  store->release();
  ASSERT_TRUE(spinUntil([&] { return sheet.isNull() || !sheet->isVisible(); }));
  EXPECT_EQ(store->attempts.size(), 1U);
  EXPECT_EQ(store->settlements().size(), 1U);
}

TEST_F(SplitsPageTest, AFailedShareEnablesTheButtonAgain) {
  store->addExpense(expense("e1", "25", {"me", "ann"}));
  auto pending = std::make_shared<QPromise<void>>();
  int shares = 0;
  open({.actions = {.share = [&](StateContainer&, QWidget*, const SplitExpense& shared) {
          EXPECT_EQ(shared.uid, "e1");
          ++shares;
          pending->start();
          return pending->future();
        }}});
  auto* share = find<QToolButton>("share-split-e1");
  QTest::mouseClick(share, Qt::LeftButton);
  EXPECT_FALSE(share->isEnabled());
  QTest::mouseClick(share, Qt::LeftButton);
  EXPECT_EQ(shares, 1);
  pending->setException(diskError());
  pending->finish();
  EXPECT_TRUE(spinUntil([&] { return share->isEnabled(); }));
}

TEST_F(SplitsPageTest, SharingSignedOutOffersTheAccountTab) {
  store->addExpense(expense("e1", "25", {"me", "ann"}));
  open({.actions = container.read(splitsPageActionsProvider)});
  QTest::mouseClick(find<QToolButton>("share-split-e1"), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return snackText() == kSplitSignInNeeded; }));
  auto* signIn = snackBars->current()->findChild<QToolButton*>("snackBarAction");
  ASSERT_NE(signIn, nullptr);
  EXPECT_EQ(signIn->text(), "Sign in");
  container.set(selectedSectionProvider, 0);
  QTest::mouseClick(signIn, Qt::LeftButton);
  EXPECT_EQ(container.read(settingsJumpToTabProvider), std::optional<SettingsTab>(SettingsTab::account));
  EXPECT_EQ(container.read(selectedSectionProvider),
            requiredDestinationIndex(container.read(appDestinationIdsProvider), DestinationId::settings));

  AuthSession signedIn;
  signedIn.uid = QStringLiteral("u1");
  auth->push(signedIn);
  ASSERT_TRUE(spinUntil([&] { return container.read(authSessionProvider).hasData() &&
                                     container.read(authSessionProvider).value().uid.has_value(); }));
  snackBars->hideCurrent();
  ASSERT_TRUE(spinUntil([&] { return find<QToolButton>("share-split-e1")->isEnabled(); }));
  QTest::mouseClick(find<QToolButton>("share-split-e1"), Qt::LeftButton);
  EXPECT_TRUE(spinUntil([&] { return snackText() == kSplitSharingUnavailable; })) << snackText().toStdString();
}

TEST_F(SplitsPageTest, DeletingAsksFirstAndAFailureIsReported) {
  store->addExpense(expense("e1", "25", {"me", "ann"}));
  open();
  const auto answer = [&](const char* button) {
    find<QAction>("delete-split-e1")->trigger();
    QPointer<QMessageBox> box = find<QMessageBox>("split-delete-question");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Delete this split?");
    EXPECT_EQ(box->text(), "Balances will recompute without it.");
    QTest::mouseClick(box->findChild<QPushButton*>(QString::fromUtf8(button)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return box.isNull() || !box->isVisible(); }));
  };
  answer("split-delete-cancel");
  EXPECT_TRUE(store->deletions.empty());

  store->failing = true;
  answer("split-delete-confirm");
  EXPECT_TRUE(spinUntil([&] { return !snackText().isEmpty(); }));
  EXPECT_EQ(store->deletions, std::vector<QString>{"e1"});
  EXPECT_NE(window.findChild<QWidget*>("split-e1"), nullptr) << "the split stays listed";

  store->failing = false;
  answer("split-delete-confirm");
  EXPECT_TRUE(spinUntil([&] { return find<QWidget>("splits-empty")->isVisible(); }));
}

// The page over the document's store: loading, a failed load and the store.
class SplitsPageLoadTest : public ::testing::Test {
 protected:
  testsupport::ScopedAppTheme themed{AppTheme::fromAccent(presetById(QString()).accent, Brightness::light, false)};
  std::shared_ptr<QPromise<std::shared_ptr<DatabaseSplitStore>>> loading =
      std::make_shared<QPromise<std::shared_ptr<DatabaseSplitStore>>>();
  StateContainer container{{Override::of(
      splitStoreProvider, FutureProvider<std::shared_ptr<DatabaseSplitStore>>(
                              QStringLiteral("splitStoreProvider"),
                              [loading = loading](Ref&) -> std::optional<QFuture<std::shared_ptr<DatabaseSplitStore>>> {
                                loading->start();
                                return loading->future();
                              }))}};
};

TEST_F(SplitsPageLoadTest, ShowsProgressThenTheFailure) {
  SplitsPage page(container);
  page.show();
  EXPECT_TRUE(spinUntil([&] {
    auto* progress = page.findChild<QWidget*>("splits-loading");
    return progress != nullptr && progress->isVisible();
  }));
  loading->setException(std::make_exception_ptr(std::runtime_error("file is not a database")));
  loading->finish();
  EXPECT_TRUE(spinUntil([&] {
    auto* failed = page.findChild<QLabel*>("splits-load-failed");
    return failed != nullptr && failed->isVisible() && failed->text().startsWith("Could not load splits: ");
  }));
  EXPECT_TRUE(page.findChild<QLabel*>("splits-load-failed")->text().contains("file is not a database"));
}

TEST_F(SplitsPageLoadTest, ShowsTheLoadedStore) {
  SplitsPage page(container);
  page.resize(640, 480);
  page.show();
  loading->addResult(std::make_shared<DatabaseSplitStore>(nullptr, SplitRecordsContent{}));
  loading->finish();
  EXPECT_TRUE(spinUntil([&] {
    auto* empty = page.findChild<QWidget*>("splits-empty");
    return empty != nullptr && empty->isVisible();
  }));
  EXPECT_NE(page.findChild<QTabWidget*>("splits-tabs"), nullptr);
}

}  // namespace
}  // namespace pv
