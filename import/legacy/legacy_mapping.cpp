#include "import/legacy/legacy_mapping.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

#include <unordered_map>
#include <unordered_set>

#include "core/enums.h"
#include "core/investment_calc.h"
#include "import/legacy/import_stash.h"
#include "import/legacy/internal/legacy_mapping_steps.h"
#include "import/legacy/legacy_document.h"
#include "investments/legacy_quote_sources.h"

namespace pv {

using namespace Qt::Literals::StringLiterals;

namespace legacy_mapping {

QString idText(const std::optional<qint64>& id) { return id ? QString::number(*id) : u"null"_s; }

QString plainDecimalText(const Decimal& value) { return value.toString(); }

}  // namespace legacy_mapping

using legacy_mapping::byId;
using legacy_mapping::hasCode;
using legacy_mapping::idText;
using legacy_mapping::Mapping;

namespace {

// The first `n` code points of the text, never half a surrogate pair.
QString firstCodePoints(const QString& text, qsizetype n) {
  qsizetype at = 0;
  for (qsizetype count = 0; at < text.size() && count < n; ++count) {
    at += (text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) ? 2 : 1;
  }
  return text.left(at);
}

qsizetype codePointCount(const QString& text) { return static_cast<qsizetype>(text.toUcs4().size()); }

void collectKnownIds(const LegacyDocument& doc, legacy_mapping::Known& known) {
  for (const auto& r : doc.currencies) known.currencies.add(r.id);
  for (const auto& r : doc.accountGroups) known.accountGroups.add(r.id);
  for (const auto& r : doc.accounts) known.accounts.add(r.id);
  for (const auto& r : doc.payees) known.payees.add(r.id);
  for (const auto& r : doc.categories) known.categories.add(r.id);
  for (const auto& r : doc.banks) known.banks.add(r.id);
  for (const auto& r : doc.tags) known.tags.add(r.id);
  for (const auto& r : doc.investments) known.investments.add(r.id);
}

void mapCurrencies(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyCurrency* c : byId(doc.currencies)) {
    if (!c->id) {
      m.warn(u"Currency \"%1\" has no ID — skipped"_s.arg(c->name));
      continue;
    }
    const QString code = legacyCurrencyCode(c->name);
    m.plan.currencies.push_back({*c->id, code, c->name.isEmpty() ? code : c->name, c->symbol, c->uid});
  }
  std::optional<qint64> base = doc.baseCurrencyId;
  if (base && !m.known.currencies.has(*base)) {
    m.warn(u"The default currency (ID %1) is not among the file's currencies — the document's base currency is "
           u"left as it is"_s.arg(*base));
    base.reset();
  }
  m.plan.baseCurrencyLegacyId = base;
}

void mapTags(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyTag* t : byId(doc.tags)) {
    if (!t->id) {
      m.warn(u"Tag \"%1\" has no ID — skipped"_s.arg(t->name));
      continue;
    }
    m.plan.tags.push_back({*t->id, t->name, legacyTagColor(t->color), t->uid});
  }
}

void mapAccountGroups(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyAccountGroup* g : byId(doc.accountGroups)) {
    if (!g->id) {
      m.warn(u"Account group \"%1\" has no ID — skipped"_s.arg(g->name));
      continue;
    }
    m.plan.accountGroups.push_back({*g->id, g->name, static_cast<int>(m.plan.accountGroups.size()), g->uid});
  }
}

// The reference when it resolves; else none, with the warning, the id
// between `before` and `after`, for a present one. Names in the texts may
// hold "%1": the id is never put in with arg().
std::optional<qint64> resolved(Mapping& m, const legacy_mapping::KnownIds& known, const std::optional<qint64>& id,
                               const QString& before, const QString& after) {
  if (!id) return std::nullopt;
  if (known.has(*id)) return id;
  m.warn(before + QString::number(*id) + after);
  return std::nullopt;
}

std::unordered_set<qint64> mapAccounts(const LegacyDocument& doc, Mapping& m) {
  std::unordered_set<qint64> referencedBanks;
  for (const LegacyAccount* a : byId(doc.accounts)) {
    if (!a->id) {
      m.warn(u"Account \"%1\" has no ID — skipped"_s.arg(a->name));
      continue;
    }
    const QString named = u"Account \""_s + a->name + u"\" references unknown "_s;
    const std::optional<qint64> currency =
        resolved(m, m.known.currencies, a->currencyId, named + u"CurrencyID "_s, u" — left unset"_s);
    const std::optional<qint64> group =
        resolved(m, m.known.accountGroups, a->groupId, named + u"GroupID "_s, u" — left unset"_s);
    const std::optional<qint64> bank = resolved(m, m.known.banks, a->bankId, named + u"BankID "_s, u" — left unset"_s);
    if (bank) referencedBanks.insert(*bank);
    m.plan.accounts.push_back({.legacyId = *a->id,
                               .name = a->name,
                               .number = a->number,
                               .currencyLegacyId = currency,
                               .groupLegacyId = group,
                               .bankLegacyId = bank,
                               .closed = a->closed,
                               .hideReconciled = a->hideReconciled,
                               .initialBalance = a->initialBalance,
                               .limit = a->limit,
                               .apr = a->apr,
                               .comment = a->comment,
                               .sortOrder = static_cast<int>(m.plan.accounts.size()),
                               .uid = a->uid});
  }
  return referencedBanks;
}

void mapBanks(const LegacyDocument& doc, const std::unordered_set<qint64>& referenced, Mapping& m) {
  for (const LegacyBank* b : byId(doc.banks)) {
    if (!b->id || !referenced.contains(*b->id)) continue;
    m.plan.banks.push_back({*b->id, b->name, b->uid, b->address, b->phone, b->webAddress, b->bankNumber, b->comment,
                            b->swiftCode, b->transferCode});
  }
  const auto left = static_cast<qint64>(doc.banks.size() - m.plan.banks.size());
  if (left > 0) m.warn(u"%1 unreferenced bank(s) not imported — kept in the stashed payload"_s.arg(left));
}

struct PairHash {
  std::size_t operator()(const std::pair<qint64, qint64>& p) const noexcept {
    return std::hash<qint64>()(p.first) * 1000003u ^ std::hash<qint64>()(p.second);
  }
};

// Each payee's most used category over the unsplit, non-investment
// transactions whose payee and category resolve; the smaller id between
// equal counts.
std::unordered_map<qint64, qint64> inferredCategories(const LegacyDocument& doc, const Mapping& m) {
  std::unordered_map<std::pair<qint64, qint64>, qint64, PairHash> counts;
  for (const LegacyTransaction& t : doc.transactions) {
    if (t.extType == 1 || !t.splits.empty()) continue;
    if (!m.known.payees.resolves(t.payeeId) || !m.known.categories.resolves(t.categoryId)) continue;
    ++counts[{*t.payeeId, *t.categoryId}];
  }
  std::unordered_map<qint64, std::pair<qint64, qint64>> best;  // payee to category and count
  for (const auto& [key, count] : counts) {
    const auto [payee, category] = key;
    const auto found = best.find(payee);
    if (found == best.end()) {
      best.emplace(payee, std::pair{category, count});
    } else if (count > found->second.second || (count == found->second.second && category < found->second.first)) {
      found->second = {category, count};
    }
  }
  std::unordered_map<qint64, qint64> inferred;
  for (const auto& [payee, choice] : best) inferred.emplace(payee, choice.first);
  return inferred;
}

void mapPayees(const LegacyDocument& doc, Mapping& m) {
  const std::unordered_map<qint64, qint64> inferred = inferredCategories(doc, m);
  for (const LegacyPayee* p : byId(doc.payees)) {
    if (!p->id) {
      m.warn(u"Payee \"%1\" has no ID — skipped"_s.arg(p->name));
      continue;
    }
    const auto found = inferred.find(*p->id);
    const LegacyAddress& a = p->address;
    m.plan.payees.push_back(
        {.legacyId = *p->id,
         .name = p->name,
         .comment = payeeNotesWithAddressExtras(p->comment, a),
         .isActive = p->state == 2,
         .defaultCategoryLegacyId = found == inferred.end() ? std::nullopt : std::optional<qint64>(found->second),
         .uid = p->uid,
         .street = a.street,
         .city = a.city,
         .state = a.state,
         .zip = a.zip,
         .country = a.country,
         .homePhone = a.homePhone,
         .workPhone = a.workPhone,
         .mobilePhone = a.mobilePhone,
         .email = a.email,
         .website = a.webSite});
  }
}

void mapCategories(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyCategory* c : byId(doc.categories)) {
    const QString name = c->fullName.isEmpty() ? c->name : c->fullName;
    if (!c->id) {
      m.warn(u"Category \"%1\" has no ID — skipped"_s.arg(name));
      continue;
    }
    const Decimal vat = Decimal::parse(QStringView(c->vat.trimmed())).value_or(Decimal());
    m.plan.categories.push_back({*c->id, name, c->budgetLimit, c->budgetPeriod, c->uid, c->comment, c->code, vat});
  }
}

void mapExchangeRates(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyExchangeRate& r : doc.exchangeRates) {
    const std::optional<qint64> from = resolved(
        m, m.known.currencies, r.sourceCurrencyId, u"Exchange rate references unknown SourceCurrencyID "_s,
        u" — skipped"_s);
    const std::optional<qint64> to = resolved(
        m, m.known.currencies, r.targetCurrencyId, u"Exchange rate references unknown TargetCurrencyID "_s,
        u" — skipped"_s);
    if (!from || !to || !r.date) {
      m.stash(u"exchangeRatesSkipped"_s);
      continue;
    }
    m.plan.exchangeRates.push_back({*from, *to, r.rate, *r.date, r.uid});
  }
}

void mapInvestments(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyInvestment* i : byId(doc.investments)) {
    if (!i->id) {
      m.warn(u"Investment \"%1\" has no ID — skipped"_s.arg(i->name));
      continue;
    }
    const std::optional<qint64> currency =
        resolved(m, m.known.currencies, i->currencyId,
                 u"Investment \""_s + i->name + u"\" references unknown CurrencyID "_s, u" — left unset"_s);
    std::vector<PlanInvestmentPrice> prices;
    prices.reserve(i->prices.size());
    for (const LegacyInvestmentPrice& price : i->prices) {
      prices.push_back({price.date, price.price, price.change, price.open, price.volume, price.pe, price.eps,
                        price.divYield, price.low52Week, price.high52Week});
    }
    m.plan.investments.push_back(
        {.legacyId = *i->id,
         .name = i->name,
         .symbol = i->symbol,
         .type = hasCode<InvestmentType>(i->type) ? static_cast<int>(i->type) : code(InvestmentType::other),
         .currencyLegacyId = currency,
         .comment = i->comment,
         .quoteProvider = quoteProviderForBrackelSource(i->extractor),
         .divideBy100 = i->divideBy100,
         .autoDownload = i->autoDownloadEnabled,
         .uid = i->uid,
         .prices = std::move(prices)});
  }
}

void mapBudgetLimits(const LegacyDocument& doc, Mapping& m) {
  for (const LegacyBudgetLimit& limit : doc.budgetLimits) {
    if (!m.known.categories.resolves(limit.categoryId)) {
      m.warn(u"Budget limit for %1-%2 references unknown/missing CategoryID %3 — skipped"_s.arg(limit.month.year())
                 .arg(limit.month.month())
                 .arg(idText(limit.categoryId)));
      m.stash(u"budgetLimitsSkipped"_s);
      continue;
    }
    m.plan.budgetLimits.push_back({*limit.categoryId, limit.month, limit.limit});
  }
}

// Step 15: only the currencies that something planned uses.
void keepUsedCurrencies(Mapping& m) {
  std::unordered_set<qint64> used;
  for (const PlanAccount& a : m.plan.accounts) {
    if (a.currencyLegacyId) used.insert(*a.currencyLegacyId);
  }
  for (const PlanInvestment& i : m.plan.investments) {
    if (i.currencyLegacyId) used.insert(*i.currencyLegacyId);
  }
  for (const PlanExchangeRate& r : m.plan.exchangeRates) {
    used.insert(r.fromCurrencyLegacyId);
    used.insert(r.toCurrencyLegacyId);
  }
  if (m.plan.baseCurrencyLegacyId) used.insert(*m.plan.baseCurrencyLegacyId);
  std::vector<PlanCurrency> kept;
  for (const PlanCurrency& c : m.plan.currencies) {
    if (used.contains(c.legacyId)) kept.push_back(c);
  }
  m.plan.currencies = std::move(kept);
}

// Step 16: investment transactions that move cash in another currency than
// their account's.
qint64 foreignInvestmentTransactions(const std::vector<PlanCurrency>& allCurrencies, const Mapping& m) {
  std::unordered_map<qint64, QString> codes;
  for (const PlanCurrency& c : allCurrencies) codes.emplace(c.legacyId, c.code.trimmed().toUpper());
  std::unordered_map<qint64, std::optional<qint64>> investmentCurrency;
  for (const PlanInvestment& i : m.plan.investments) investmentCurrency.emplace(i.legacyId, i.currencyLegacyId);
  std::unordered_map<qint64, std::optional<qint64>> accountCurrency;
  for (const PlanAccount& a : m.plan.accounts) accountCurrency.emplace(a.legacyId, a.currencyLegacyId);
  const auto codeOf = [&](qint64 id) -> std::optional<QString> {
    const auto found = codes.find(id);
    return found == codes.end() ? std::nullopt : std::optional<QString>(found->second);
  };
  qint64 n = 0;
  for (const PlanInvestmentTransaction& t : m.plan.investmentTransactions) {
    const auto investment = investmentCurrency.find(t.investmentLegacyId);
    if (investment == investmentCurrency.end() || !investment->second) continue;
    const std::optional<QString> own = codeOf(*investment->second);
    const auto account = accountCurrency.find(t.accountLegacyId);
    const std::optional<qint64> accountCurrencyId =
        account == accountCurrency.end() ? std::nullopt : account->second;
    const std::optional<QString> theirs = accountCurrencyId ? codeOf(*accountCurrencyId) : std::optional(u"USD"_s);
    if (!own || !theirs || *own == *theirs) continue;
    const Decimal cash = investmentCashEffect(t.commission, t.count, t.dividend, t.price,
                                              fromCode<InvestmentTransactionType>(t.type));
    if (!cash.isZero()) ++n;
  }
  return n;
}

void stashRawLists(const LegacyDocument& doc, Mapping& m) {
  const std::pair<const char*, const OrderedJson*> lists[] = {{"importRules", &doc.importRules()},
                                                              {"favoriteReports", &doc.favouriteReports()},
                                                              {"transactionCategories", &doc.transactionCategories()},
                                                              {"receipts", &doc.receipts()}};
  for (const auto& [key, list] : lists) {
    if (!list->empty()) m.stashed.add(QString::fromLatin1(key), static_cast<qint64>(list->size()));
  }
}

void countImported(const legacy_mapping::PlanDraft& plan, CountMap& counts) {
  const auto count = [&](const char* key, std::size_t n) {
    if (n > 0) counts.set(QString::fromLatin1(key), static_cast<qint64>(n));
  };
  std::size_t prices = 0;
  for (const PlanInvestment& i : plan.investments) prices += i.prices.size();
  std::size_t splits = 0;
  for (const PlanTransaction& t : plan.transactions) splits += t.splits.size();
  count("currencies", plan.currencies.size());
  count("tags", plan.tags.size());
  count("accountGroups", plan.accountGroups.size());
  count("accounts", plan.accounts.size());
  count("banks", plan.banks.size());
  count("payees", plan.payees.size());
  count("categories", plan.categories.size());
  count("exchangeRates", plan.exchangeRates.size());
  count("investments", plan.investments.size());
  count("investmentPrices", prices);
  count("budgetLimits", plan.budgetLimits.size());
  count("transactions", plan.transactions.size());
  count("splits", splits);
  count("investmentTransactions", plan.investmentTransactions.size());
  count("scheduledTransactions", plan.bills.size());
}

}  // namespace

QString legacyCurrencyCode(const QString& legacyName) {
  static const QRegularExpression parenthesised(u"\\(([A-Z]{2,4})\\)\\s*$"_s);
  const QString trimmed = legacyName.trimmed();
  if (trimmed.isEmpty()) return u"CUR"_s;
  if (const QRegularExpressionMatch found = parenthesised.match(trimmed); found.hasMatch()) return found.captured(1);
  return codePointCount(trimmed) > 8 ? firstCodePoints(trimmed, 8) : trimmed;
}

qint64 legacyTagColor(qint64 legacyColor) {
  if (legacyColor == 0) return LegacyTag::kDefaultColor;
  if (legacyColor < 0 || legacyColor > 0xFFFFFF) return legacyColor;
  const qint64 red = legacyColor & 0xFF;
  const qint64 green = (legacyColor >> 8) & 0xFF;
  const qint64 blue = (legacyColor >> 16) & 0xFF;
  return 0xFF000000 + (red << 16) + (green << 8) + blue;
}

QString payeeNotesWithAddressExtras(const QString& comment, const LegacyAddress& address) {
  QStringList lines;
  const QString ownComment = comment.trimmed();
  if (!ownComment.isEmpty()) lines.push_back(ownComment);
  if (const QString fax = address.fax.trimmed(); !fax.isEmpty()) lines.push_back(u"Fax: "_s + fax);
  if (const QString pager = address.pager.trimmed(); !pager.isEmpty()) lines.push_back(u"Pager: "_s + pager);
  if (const QString extra = address.comment.trimmed(); !extra.isEmpty() && extra != ownComment) lines.push_back(extra);
  return lines.join(u'\n');
}

std::vector<Decimal> legacySplitLineAmounts(const Decimal& total, const std::vector<Decimal>& lines) {
  Decimal sum;
  for (const Decimal& line : lines) sum += line;
  const bool addsUp = sum == total;
  const bool negative = total.isNegative();
  std::vector<Decimal> amounts;
  amounts.reserve(lines.size());
  for (const Decimal& line : lines) amounts.push_back(addsUp ? (negative ? -line : line) : line.abs());
  return amounts;
}

std::vector<Decimal> legacySplitLineAmounts(const Decimal& total, const std::vector<LegacySplit>& lines) {
  std::vector<Decimal> amounts;
  amounts.reserve(lines.size());
  for (const LegacySplit& line : lines) amounts.push_back(line.amount);
  return legacySplitLineAmounts(total, amounts);
}

QString scheduleLabel(const LegacyBill& bill) {
  QStringList parts;
  if (bill.nextDate.isValid() && bill.nextDate != QDate(1970, 1, 1)) {
    parts.push_back(u"next %1-%2-%3"_s.arg(bill.nextDate.year(), 4, 10, QChar(u'0'))
                        .arg(bill.nextDate.month(), 2, 10, QChar(u'0'))
                        .arg(bill.nextDate.day(), 2, 10, QChar(u'0')));
  }
  QString comment = bill.comment;
  comment.replace(u'"', u'\'');
  comment = comment.simplified();
  if (codePointCount(comment) > 60) comment = firstCodePoints(comment, 60) + u"…"_s;
  if (!comment.isEmpty()) parts.push_back(u'"' + comment + u'"');
  const QString label = bill.id ? u"Bill "_s + QString::number(*bill.id) : u"Bill"_s;
  return parts.isEmpty() ? label : label + u" ("_s + parts.join(u", "_s) + u')';
}

ImportPlan mapLegacyDocument(const LegacyDocument& document, const QStringList& extraWarnings,
                             const QString& rawPayload) {
  Mapping m;
  m.warnings = extraWarnings;
  // Records with const members are copied when a list grows: size the lists once.
  m.plan.currencies.reserve(document.currencies.size());
  m.plan.accountGroups.reserve(document.accountGroups.size());
  m.plan.banks.reserve(document.banks.size());
  m.plan.accounts.reserve(document.accounts.size());
  m.plan.payees.reserve(document.payees.size());
  m.plan.categories.reserve(document.categories.size());
  m.plan.transactions.reserve(document.transactions.size());
  m.plan.bills.reserve(document.bills.size());
  m.plan.tags.reserve(document.tags.size());
  m.plan.exchangeRates.reserve(document.exchangeRates.size());
  m.plan.investments.reserve(document.investments.size());
  m.plan.budgetLimits.reserve(document.budgetLimits.size());
  collectKnownIds(document, m.known);
  mapCurrencies(document, m);
  mapTags(document, m);
  mapAccountGroups(document, m);
  const std::unordered_set<qint64> referencedBanks = mapAccounts(document, m);
  mapBanks(document, referencedBanks, m);
  mapPayees(document, m);
  mapCategories(document, m);
  mapExchangeRates(document, m);
  mapInvestments(document, m);
  mapBudgetLimits(document, m);
  legacy_mapping::mapTransactions(document, m);
  legacy_mapping::mapBills(document, m);

  const std::vector<PlanCurrency> allCurrencies = m.plan.currencies;
  keepUsedCurrencies(m);
  if (const qint64 n = foreignInvestmentTransactions(allCurrencies, m); n > 0) {
    m.warnings.push_front(
        u"%1 investment transaction(s) are in a currency other than their account's — check them in Check "
        u"Document."_s.arg(n));
  }
  stashRawLists(document, m);

  CountMap imported;
  countImported(m.plan, imported);
  legacy_mapping::PlanDraft& d = m.plan;
  return ImportPlan{.currencies = std::move(d.currencies),
                    .accountGroups = std::move(d.accountGroups),
                    .banks = std::move(d.banks),
                    .accounts = std::move(d.accounts),
                    .payees = std::move(d.payees),
                    .categories = std::move(d.categories),
                    .transactions = std::move(d.transactions),
                    .bills = std::move(d.bills),
                    .tags = std::move(d.tags),
                    .exchangeRates = std::move(d.exchangeRates),
                    .investments = std::move(d.investments),
                    .investmentTransactions = std::move(d.investmentTransactions),
                    .budgetLimits = std::move(d.budgetLimits),
                    .baseCurrencyLegacyId = d.baseCurrencyLegacyId,
                    .fiscalYearMonth = document.fiscalYearMonth(),
                    .fiscalYearDay = document.fiscalYearDay(),
                    .report = ImportReport(std::move(imported), std::move(m.stashed), std::move(m.warnings)),
                    .stashPayload = legacyStashPayload(document, rawPayload)};
}

}  // namespace pv
