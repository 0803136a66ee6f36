#include "ledger/register/register_view.h"

#include <QFuture>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/future_value.h"
#include "app/state/ledger_streams.h"
#include "app/state/platform_values.h"
#include "app/state/register_window.h"
#include "app/state/stream_value.h"
#include "app/text/catalogue_register_texts.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "core/run_together.h"
#include "database/access/register/opening_balance.h"
#include "database/access/register/register_refresh.h"
#include "database/database.h"
#include "database/engine/transaction_context.h"
#include "database/engine/watch.h"
#include "database/schema/tag_color.h"
#include "database/tables/balance_checkpoints_table.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "database/tables/transaction_splits_table.h"
#include "database/tables/transaction_tags_table.h"
#include "database/tables/transactions_table.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/hide_reconciled.h"
#include "ledger/register/register_bills_state.h"

namespace pv {
namespace {

using View = AsyncValue<RegisterView>;

// Moved on once the deliveries of a burst are in: the view works its
// inputs then.
class ViewTurn final : public Controller<int> {
 public:
  int build(Ref&) override { return 0; }
  void next() { setState(state() + 1); }
};

const Family<qint64, ControllerProvider<ViewTurn>> registerViewTurnProvider(
    QStringLiteral("registerViewTurnProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64) {
      return ControllerProvider<ViewTurn>(
          QStringLiteral("registerViewTurnProvider"), [] { return std::make_unique<ViewTurn>(); },
          Lifetime::whileWatched);
    });

// A grouping of a whole-ledger list by transaction, made once per list and
// shared by every account's view; a long one is freed off the UI thread.
template <class Grouping>
std::shared_ptr<const Grouping> sharedGrouping(Grouping made) {
  return std::shared_ptr<const Grouping>(new const Grouping(std::move(made)), [](const Grouping* held) {
    watch_detail::freeOffApplicationThread([held] { delete held; });
  });
}

// Every transaction's split lines, in the order of the split-line stream.
struct SplitLinesOf {
  std::shared_ptr<const std::vector<LedgerSplit>> splits;
  std::unordered_map<qint64, std::vector<const LedgerSplit*>> linesOf;
};

const ComputedProvider<std::shared_ptr<const SplitLinesOf>> registerSplitLinesOfProvider(
    QStringLiteral("registerSplitLinesOfProvider"),
    [](Ref& ref) -> std::shared_ptr<const SplitLinesOf> {
      const AsyncValue<std::vector<LedgerSplit>>& splits = ref.watch(splitsStreamProvider);
      if (!splits.hasData()) return nullptr;
      SplitLinesOf made{splits.shared(), {}};
      for (const LedgerSplit& line : *made.splits) made.linesOf[line.transactionId].push_back(&line);
      return sharedGrouping(std::move(made));
    },
    Lifetime::whileWatched);

// Every transaction's tag ids, in link order.
const ComputedProvider<std::shared_ptr<const IdLists>> registerTagIdsOfProvider(
    QStringLiteral("registerTagIdsOfProvider"),
    [](Ref& ref) -> std::shared_ptr<const IdLists> {
      const AsyncValue<std::vector<LedgerTagLink>>& links = ref.watch(transactionTagsStreamProvider);
      if (!links.hasData()) return nullptr;
      IdLists made;
      for (const LedgerTagLink& link : links.value()) made[link.transactionId].push_back(link.tagId);
      return sharedGrouping(std::move(made));
    },
    Lifetime::whileWatched);

// The split tooltips and line categories of the account's split
// transactions, kept while what they are written from stays: the split
// lines (the very list), the names, the money style and the words. An edit
// of a transaction then writes none again.
struct SplitTexts {
  std::shared_ptr<const SplitLinesOf> lines;
  IdNames accountNames;
  IdNames categoryNames;
  std::optional<MoneyStyle> style;
  const RegisterTexts* words = nullptr;
  struct Made {
    QString tooltip;
    std::vector<qint64> categoryIds;
  };
  std::unordered_map<qint64, Made> made;

  // Forgets what was written from other sources than these.
  void follow(const std::shared_ptr<const SplitLinesOf>& now, const IdNames& accounts, const IdNames& categories,
              const std::optional<MoneyStyle>& money, const RegisterTexts* texts) {
    if (now == lines && texts == words && money == style && accounts == accountNames &&
        categories == categoryNames) {
      return;
    }
    lines = now;
    accountNames = accounts;
    categoryNames = categories;
    style = money;
    words = texts;
    made.clear();
  }

  // Writes the texts of these transactions' lines that are not written yet,
  // side by side on the pool: a first build writes thousands.
  void prepare(const std::vector<Transaction>& transactions) {
    std::vector<std::pair<qint64, const std::vector<const LedgerSplit*>*>> missing;
    for (const Transaction& transaction : transactions) {
      const auto found = lines->linesOf.find(transaction.id);
      if (found != lines->linesOf.end() && !made.contains(transaction.id)) {
        missing.emplace_back(transaction.id, &found->second);
      }
    }
    std::vector<Made> written(missing.size());
    const auto threads = static_cast<std::size_t>(std::max(1, QThread::idealThreadCount()));
    const std::size_t parts = std::clamp<std::size_t>(missing.size() / kLinesPerPart, 1, threads);
    std::vector<std::function<void()>> work;
    work.reserve(parts);
    for (std::size_t part = 0; part < parts; ++part) {
      const std::size_t begin = missing.size() * part / parts;
      const std::size_t end = missing.size() * (part + 1) / parts;
      work.emplace_back([this, &missing, &written, begin, end] {
        for (std::size_t at = begin; at < end; ++at) written[at] = write(*missing[at].second);
      });
    }
    runTogether(work);
    for (std::size_t at = 0; at < missing.size(); ++at) made.try_emplace(missing[at].first, std::move(written[at]));
  }

  // The texts of the transaction's lines, none when it has none.
  const Made* of(qint64 transactionId) {
    const auto found = lines->linesOf.find(transactionId);
    if (found == lines->linesOf.end()) return nullptr;
    auto [at, added] = made.try_emplace(transactionId);
    if (added) at->second = write(found->second);
    return &at->second;
  }

 private:
  static constexpr std::size_t kLinesPerPart = 256;

  // Reads only what follow() set: safe from several threads at once.
  [[nodiscard]] Made write(const std::vector<const LedgerSplit*>& transactionLines) const {
    std::vector<LedgerSplit> values;
    values.reserve(transactionLines.size());
    std::set<qint64> lineCategories;
    for (const LedgerSplit* line : transactionLines) {
      values.push_back(*line);
      if (line->categoryId.has_value()) lineCategories.insert(*line->categoryId);
    }
    const auto format = [this](const Decimal& amount) { return style ? style->format(amount) : QString(); };
    Made texts;
    texts.tooltip = splitTooltipText(values, accountNames, categoryNames, format, *words);
    texts.categoryIds.assign(lineCategories.begin(), lineCategories.end());
    return texts;
  }
};

// What one account's view keeps between its builds.
struct ViewCache {
  RegisterRefresh refresh;
  SplitTexts splitTexts;
  std::optional<RegisterView> last;
  int turn = 0;
  bool waiting = false;
  std::shared_ptr<const AppLocalizations> catalogue;
  std::unique_ptr<CatalogueRegisterTexts> texts;
  // Owns the awaited end of a burst; goes with the view.
  std::unique_ptr<QObject> owner = std::make_unique<QObject>();

  void forget() {
    refresh.reset();
    splitTexts = SplitTexts{};
    last.reset();
    waiting = false;
  }
};

// The first input, in the order given, that is loading or failed.
struct Gate {
  bool loading = false;
  const AsyncError* error = nullptr;
  [[nodiscard]] bool stopped() const { return loading || error != nullptr; }
  template <class T>
  Gate& operator<<(const AsyncValue<T>& value) {
    if (stopped()) return *this;
    if (value.isLoading()) {
      loading = true;
    } else {
      error = value.errorOrNull();
    }
    return *this;
  }
  [[nodiscard]] View outcome() const {
    return error != nullptr ? View::failure(error->error, error->stackTrace) : View::loading();
  }
};

template <class Row>
IdNames namesOf(const std::vector<Row>& rows) {
  IdNames names;
  names.reserve(rows.size());
  for (const Row& row : rows) names.emplace(row.id, row.name);
  return names;
}

const AsyncValue<std::vector<BalanceCheckpoint>>& noCheckpoints() {
  static const AsyncValue<std::vector<BalanceCheckpoint>> none = AsyncValue<std::vector<BalanceCheckpoint>>::data({});
  return none;
}

View viewOf(Ref& ref, qint64 accountId, ViewCache& cache) {
  AppDatabase* const db = ref.watch(databaseProvider);
  const AsyncValue<std::vector<Account>>& accounts = ref.watch(accountsStreamProvider);
  const AsyncValue<std::vector<Transaction>>& transactions = ref.watch(windowedAccountTransactionsProvider, accountId);
  const AsyncValue<std::vector<Payee>>& payees = ref.watch(payeesStreamProvider);
  const AsyncValue<std::vector<Category>>& categories = ref.watch(categoriesStreamProvider);
  const AsyncValue<std::vector<LedgerSplit>>& splits = ref.watch(splitsStreamProvider);
  const AsyncValue<std::vector<Transaction>>& parents = ref.watch(incomingTransferParentsProvider, accountId);
  const AsyncValue<std::vector<Tag>>& tags = ref.watch(tagsStreamProvider);
  const AsyncValue<std::vector<LedgerTagLink>>& links = ref.watch(transactionTagsStreamProvider);
  const AsyncValue<std::set<qint64>>& attachments = ref.watch(transactionIdsWithAttachmentStreamProvider);
  const std::shared_ptr<const AppLocalizations> catalogue = ref.watch(liveCatalogueProvider);
  const RegisterWindow window = ref.watch(registerWindowPolicyProvider);
  const AsyncValue<std::vector<BillOccurrence>>& bills = ref.watch(registerBillsProvider, accountId);
  const AsyncValue<std::vector<BalanceCheckpoint>>& checkpoints =
      window.isUnbounded() ? noCheckpoints() : ref.watch(checkpointsForAccountProvider, accountId);
  const std::optional<MoneyStyle> style = ref.watch(registerAccountMoneyStyleProvider, accountId);
  const bool hideReconciled = ref.watch(hideReconciledProvider, accountId);
  const int turn = ref.watch(registerViewTurnProvider, accountId);

  Gate gate;
  gate << accounts << transactions << payees << categories << splits << parents << tags << links << attachments
       << checkpoints;
  if (gate.stopped()) {
    cache.forget();
    return gate.outcome();
  }
  const auto account = std::find_if(accounts.value().begin(), accounts.value().end(),
                                    [accountId](const Account& row) { return row.id == accountId; });
  if (account == accounts.value().end()) {
    cache.forget();
    return View::failure(std::make_exception_ptr(RegisterAccountNotFound(accountId)));
  }

  Decimal opening = account->initialBalance;
  if (!window.isUnbounded()) {
    const BalanceCheckpoint* latest = nullptr;
    for (const BalanceCheckpoint& checkpoint : checkpoints.value()) {
      if (checkpoint.asOfDate <= *window.since && (latest == nullptr || checkpoint.asOfDate >= latest->asOfDate)) {
        latest = &checkpoint;
      }
    }
    if (latest != nullptr) {
      opening = latest->openingBalance;
    } else {
      const AsyncValue<Decimal>& balance =
          ref.watch(windowOpeningBalanceProvider, WindowOpeningBalanceKey{accountId, *window.since});
      Gate waited;
      waited << balance;
      if (waited.stopped()) {
        cache.forget();
        return waited.outcome();
      }
      opening = balance.value();
    }
  }

  // Made from the split lines and the links, which have data here; watched
  // on every build, so that they stay made while the view waits for a burst.
  const std::shared_ptr<const SplitLinesOf> splitLinesOf = ref.watch(registerSplitLinesOfProvider);
  const std::shared_ptr<const IdLists> tagIdsOf = ref.watch(registerTagIdsOfProvider);
  if (!splitLinesOf || !tagIdsOf) {
    cache.forget();
    return View::loading();
  }

  // Each delivery of a write marks the view; it is worked once the worker
  // has delivered everything queued before this point.
  if (cache.last.has_value() && turn == cache.turn && db != nullptr) {
    if (!cache.waiting) {
      cache.waiting = true;
      StateContainer& container = ref.container();
      whenFinished(cache.owner.get(), db->run<void>([](Connection&) {}), [&container, accountId](const QFuture<void>&) {
        container.controller(registerViewTurnProvider, accountId).next();
      });
    }
    return View::data(*cache.last);
  }
  cache.turn = turn;
  cache.waiting = false;

  if (catalogue != cache.catalogue) {
    // Another object may reuse the old words' address: nothing of the last
    // build is kept.
    cache.refresh.reset();
    cache.splitTexts = SplitTexts{};
    cache.catalogue = catalogue;
    cache.texts = catalogue ? std::make_unique<CatalogueRegisterTexts>(*catalogue) : nullptr;
  }
  const RegisterTexts& words = cache.texts ? static_cast<const RegisterTexts&>(*cache.texts) : englishRegisterTexts();

  RegisterInputs inputs;
  inputs.accountNames = namesOf(accounts.value());
  inputs.categoryNames = namesOf(categories.value());
  inputs.payeeNames = namesOf(payees.value());
  const std::vector<Transaction>& own = transactions.value();

  // Tooltips, tags and attachments only for this register's transactions:
  // the others' are never shown.
  cache.splitTexts.follow(splitLinesOf, inputs.accountNames, inputs.categoryNames, style, &words);
  cache.splitTexts.prepare(own);
  const std::set<qint64>& withAttachment = attachments.value();
  for (const Transaction& transaction : own) {
    if (const SplitTexts::Made* made = cache.splitTexts.of(transaction.id)) {
      inputs.splitTooltips.emplace(transaction.id, made->tooltip);
      inputs.splitCategoryIds.emplace(transaction.id, made->categoryIds);
    }
    if (const auto linked = tagIdsOf->find(transaction.id); linked != tagIdsOf->end()) {
      inputs.tagsByTransaction.emplace(transaction.id, linked->second);
    }
    if (!withAttachment.empty() && withAttachment.contains(transaction.id)) {
      inputs.attachmentTransactionIds.insert(transaction.id);
    }
  }

  std::map<qint64, Transaction> parentById;
  for (const Transaction& parent : parents.value()) parentById.emplace(parent.id, parent);
  std::vector<Transaction> incoming = incomingSplitTransfers(splits.value(), parentById, accountId);
  if (!window.isUnbounded()) {
    std::erase_if(incoming, [&window](const Transaction& line) { return line.date < *window.since; });
  }

  for (const Tag& tag : tags.value()) {
    inputs.tagNameById.emplace(tag.id, tag.name);
    inputs.tagColorById.emplace(tag.id, tagDisplayColor(tag.color));
  }
  inputs.hideReconciled = hideReconciled;
  if (bills.hasData()) inputs.bills = bills.value();
  inputs.texts = &words;

  const RegisterData* data = nullptr;
  if (incoming.empty()) {
    data = &cache.refresh.refresh(opening, transactions.shared(), accountId, std::move(inputs));
  } else {
    auto lines = std::make_shared<std::vector<Transaction>>();
    lines->reserve(own.size() + incoming.size());
    lines->insert(lines->end(), own.begin(), own.end());
    lines->insert(lines->end(), std::make_move_iterator(incoming.begin()), std::make_move_iterator(incoming.end()));
    data = &cache.refresh.refresh(opening, std::move(lines), accountId, std::move(inputs));
  }
  cache.last = RegisterView{*account, *data};
  return View::data(*cache.last);
}

}  // namespace

RegisterAccountNotFound::RegisterAccountNotFound(qint64 accountId)
    : Error("Account " + std::to_string(accountId) + " not found") {}

const Family<WindowOpeningBalanceKey, FutureProvider<Decimal>> windowOpeningBalanceProvider(
    QStringLiteral("windowOpeningBalanceProvider"),
    [](const WindowOpeningBalanceKey& key) {
      return QString::number(key.accountId) + u'@' + key.asOfDate.toString(Qt::ISODate);
    },
    [](const WindowOpeningBalanceKey& key) {
      return FutureProvider<Decimal>(
          QStringLiteral("windowOpeningBalanceProvider"),
          [key](Ref& ref) -> std::optional<QFuture<Decimal>> {
            AppDatabase* const db = ref.watch(databaseProvider);
            if (db == nullptr) return std::nullopt;
            // Watched only to work the balance out again when they change.
            (void)ref.watch(accountTransactionsProvider, key.accountId);
            (void)ref.watch(splitsStreamProvider);
            return computeOpeningBalance(*db, key.accountId, key.asOfDate);
          },
          Lifetime::whileWatched);
    });

const Family<qint64, ComputedProvider<AsyncValue<RegisterView>>> registerViewProvider(
    QStringLiteral("registerViewProvider"), [](qint64 accountId) { return QString::number(accountId); },
    [](qint64 accountId) {
      auto cache = std::make_shared<ViewCache>();
      return ComputedProvider<AsyncValue<RegisterView>>(
          QStringLiteral("registerViewProvider"),
          [accountId, cache](Ref& ref) { return viewOf(ref, accountId, *cache); }, Lifetime::whileWatched);
    });

}  // namespace pv
