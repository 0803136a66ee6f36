#include "import/legacy/pvk/pvk_conversion.h"

#include <charconv>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "import/legacy/brackel_currencies.h"

namespace pv {

namespace {

constexpr int kFirstReadableEntry = 29;  // entry 28 brings the packed dates
constexpr double kTiny = 0.0000001;

double asDouble(const PvkValue* value) {
  if (value == nullptr) return 0;
  if (const auto* d = std::get_if<double>(value)) return *d;
  if (const auto* i = std::get_if<qint64>(value)) return static_cast<double>(*i);
  if (const auto* b = std::get_if<bool>(value)) return *b ? 1 : 0;
  return 0;
}

qint64 asInt(const PvkValue* value, qint64 otherwise) {
  if (const auto* i = value ? std::get_if<qint64>(value) : nullptr) return *i;
  return otherwise;
}

// An object with room for its keys: the ordered map's members hold const
// keys, so each growth of its vector would copy every value, nested lists
// included.
OrderedJson objectFor(std::size_t keys) {
  OrderedJson out = OrderedJson::object();
  out.get_ref<OrderedJson::object_t&>().reserve(keys);
  return out;
}

OrderedJson numberJson(double x) { return std::isfinite(x) ? pvkDoubleToJson(x) : OrderedJson(0); }

OrderedJson valueJson(const PvkValue& value);

OrderedJson recordJson(const PvkRecord& record) {
  OrderedJson out = objectFor(record.fields.size());
  for (const auto& [name, value] : record.fields) out[std::string(name)] = valueJson(value);
  return out;
}

OrderedJson valueJson(const PvkValue& value) {
  struct Visitor {
    OrderedJson operator()(qint64 v) const { return v; }
    OrderedJson operator()(double v) const { return numberJson(v); }
    OrderedJson operator()(bool v) const { return v; }
    OrderedJson operator()(const QString& v) const { return v.toStdString(); }
    OrderedJson operator()(const PvkDate& v) const { return v.toIso().toStdString(); }
    OrderedJson operator()(const PvkIdList& v) const {
      OrderedJson out = OrderedJson::array();
      for (const qint64 id : v) out.push_back(id);
      return out;
    }
    OrderedJson operator()(const PvkRecordList& v) const {
      OrderedJson out = OrderedJson::array();
      for (const PvkRecord& r : v) out.push_back(recordJson(r));
      return out;
    }
    OrderedJson operator()(const PvkRecordBox& v) const { return v ? recordJson(*v) : OrderedJson::object(); }
  };
  return std::visit(Visitor{}, value);
}

enum class Rule { copy, number, date };

struct Key {
  const char* key;
  std::string_view field;
  Rule rule = Rule::copy;
};

class Builder {
 public:
  Builder(PvkStoreDocument& document, qint64 datePosition) : doc_(document), datePosition_(datePosition) {}

  OrderedJson build() {
    repair();
    OrderedJson out = objectFor(17);
    out["Accounts"] = accounts();
    out["Transactions"] = transactions();
    out["Payees"] = each("Payee", {{"ID", "id"}, {"Name", "name"}, {"Comment", "comment"}, {"State", "state"}});
    out["Categories"] = categories();
    out["BudgetLimits"] = budgetLimits();
    out["Bills"] = bills();
    out["Currencies"] = currencies();
    out["Investments"] = investments();
    out["Banks"] = each("Bank", {{"ID", "id"},
                                 {"Name", "name"},
                                 {"Address", "address"},
                                 {"Phone", "phone"},
                                 {"WebAddress", "webAddress"},
                                 {"BankNumber", "bankNumber"},
                                 {"SwiftCode", "swiftCode"},
                                 {"TransferCode", "transferCode"},
                                 {"Comment", "comment"},
                                 {"FipID", "fipId"}});
    out["AccountGroups"] = each("AccountGroup", {{"ID", "id"}, {"Name", "name"}});
    out["ExchangeRates"] = rates();
    out["Tags"] = each("Tag", {{"ID", "id"}, {"Name", "name"}, {"Color", "color"}});
    out["ImportRules"] = each(
        "ImportRule", {{"ID", "id"}, {"SearchString", "searchString"}, {"Payee", "payee"}, {"Category", "category"}});
    out["FavoriteReports"] = each(
        "FavoriteReport", {{"ID", "id"}, {"Name", "name"}, {"ReportType", "reportType"}, {"Comment", "comment"}});
    out["TransactionCategories"] = each("TransactionCategory", {{"ID", "id"}, {"Name", "name"}});
    out["Receipts"] = each("Receipt", {{"ID", "id"}, {"Version", "version"}, {"Flags", "flags"}, {"Raw", "raw"}});
    out["UserSettings"] = userSettings();
    return out;
  }

  [[nodiscard]] std::vector<qint64> currencyIdsToConfirm() const {
    std::vector<qint64> out;
    for (const qint64 id : currencyIds_) {
      if (id != 0 && !isStableBrackelCurrencyId(id)) out.push_back(id);
    }
    return out;
  }

  [[nodiscard]] int placeholderDates() const { return placeholderDates_; }

 private:
  [[nodiscard]] bool exists(std::string_view entity, qint64 id) const { return doc_.collection(entity).contains(id); }

  // Repairs, on the walked records, before any key is built.
  void repair() {
    for (auto& [id, bill] : doc_.collection("Bill")) {
      PvkRecordBox* txn = bill.get<PvkRecordBox>("txn");
      if (txn == nullptr || !*txn) continue;
      if (hasSplits(**txn)) (*txn)->set("categoryId", qint64{0});
      checkAndFix(**txn);
      (*txn)->set("status", qint64{0});
    }
    for (auto& [id, transaction] : doc_.collection("Transaction")) {
      if (hasSplits(transaction)) transaction.set("categoryId", qint64{0});
      checkAndFix(transaction);
    }
  }

  static bool hasSplits(const PvkRecord& record) {
    const auto* splits = record.get<PvkRecordList>("splits");
    return splits != nullptr && !splits->empty();
  }

  void checkAndFix(PvkRecord& record) {
    qint64 type = asInt(record.find("type"), 1);
    double amount = asDouble(record.find("amount"));
    double transfer = asDouble(record.find("transferAmount"));
    // The signs follow the type as stored, before it is corrected.
    if (type == 1 && amount < 0) amount = -amount;
    if (type == 2 && amount > 0) amount = -amount;
    if (type == 3 && amount < 0) {
      amount = -amount;
      if (transfer == 0) {
        transfer = 0.0;
      } else if (transfer < 0) {
        transfer = -transfer;
      }
    }
    if (type < 1 || type > 3) type = 1;
    qint64 payee = asInt(record.find("payeeId"), 0);
    if (type != 3 && payee != 0 && !exists("Payee", payee)) payee = 0;
    qint64 category = asInt(record.find("categoryId"), 0);
    if (category != 0 && !exists("Category", category)) category = 0;
    if (PvkIdList* tags = record.get<PvkIdList>("tagIds")) {
      std::erase_if(*tags, [this](qint64 tag) { return !exists("Tag", tag); });
    }
    record.set("type", type);
    record.set("payeeId", type == 3 ? qint64{0} : payee);
    record.set("categoryId", category);
    const auto writeAmounts = [&] {
      record.set("amount", amount);
      record.set("transferAmount", transfer);
    };
    if (asInt(record.find("extType"), 0) == 1) {
      const PvkRecordBox* ext = record.get<PvkRecordBox>("ext");
      if (ext == nullptr || !*ext) {
        record.set("extType", qint64{0});
        writeAmounts();
        return;
      }
      const qint64 investment = asInt((*ext)->find("investmentId"), 0);
      if (investment != 0 && !exists("Investment", investment)) {
        record.set("extType", qint64{0});
        record.remove("ext");
        writeAmounts();
        return;
      }
    }
    if (amount > -kTiny && amount < kTiny) amount = 0;
    if (transfer > -kTiny && transfer < kTiny) transfer = 0;
    if (PvkRecordList* splits = record.get<PvkRecordList>("splits"); splits && !splits->empty()) {
      const qint64 account = asInt(record.find("accountId"), 0);
      double sum = 0;
      for (PvkRecord& split : *splits) {
        qint64 transferAccount = asInt(split.find("transferAccountId"), 0);
        qint64 splitCategory = asInt(split.find("categoryId"), 0);
        if (transferAccount != 0 && !exists("Account", transferAccount)) {
          transferAccount = 0;
        } else if (transferAccount == 0 && splitCategory != 0 && !exists("Category", splitCategory)) {
          splitCategory = 0;
        }
        if (transferAccount != 0 && transferAccount == account) {
          transferAccount = 0;
          splitCategory = 0;
        }
        split.set("transferAccountId", transferAccount);
        split.set("categoryId", splitCategory);
        sum += asDouble(split.find("amount"));
      }
      // Splits that carry the total's opposite sign are turned round.
      if (amount != 0 && std::abs(amount + sum) <= kTiny) {
        for (PvkRecord& split : *splits) {
          split.set("amount", -asDouble(split.find("amount")));
          split.set("transferAmount", -asDouble(split.find("transferAmount")));
        }
      }
    }
    writeAmounts();
  }

  void put(OrderedJson& out, const PvkRecord& record, const Key& key) {
    const PvkValue* value = record.find(key.field);
    switch (key.rule) {
      case Rule::copy:
        if (value) out[key.key] = valueJson(*value);
        return;
      case Rule::number:
        if (value) out[key.key] = numberJson(asDouble(value));
        return;
      case Rule::date:
        out[key.key] = date(value).toStdString();
        return;
    }
  }

  void putAll(OrderedJson& out, const PvkRecord& record, std::initializer_list<Key> keys) {
    for (const Key& key : keys) put(out, record, key);
  }

  [[nodiscard]] QString date(const PvkValue* value) const {
    const auto* packed = value ? std::get_if<PvkDate>(value) : nullptr;
    if (packed == nullptr) throw PvkStoreException(28, datePosition_, PvkStoreProblem::badDate);
    return packed->toIso();
  }

  static void putUid(OrderedJson& out, const PvkRecord& record) {
    const auto* uid = record.get<QString>("uid");
    if (uid == nullptr) return;
    bool hex = uid->size() == 32;
    for (const QChar c : *uid) hex = hex && std::isxdigit(static_cast<unsigned char>(c.toLatin1())) && c.unicode() < 0x80;
    if (hex) out["UID"] = pvkGuidText(*uid).toStdString();
  }

  static OrderedJson tagList(const PvkRecord& record) {
    OrderedJson out = OrderedJson::array();
    if (const auto* tags = record.get<PvkIdList>("tagIds")) {
      for (const qint64 tag : *tags) out.push_back(OrderedJson{{"TagID", tag}});
    }
    return out;
  }

  OrderedJson splits(const PvkRecord& record) {
    OrderedJson out = OrderedJson::array();
    if (const auto* list = record.get<PvkRecordList>("splits")) {
      for (const PvkRecord& split : *list) {
        OrderedJson item = objectFor(8);
        putAll(item, split,
               {{"CategoryID", "categoryId"},
                {"Amount", "amount", Rule::number},
                {"Comment", "comment"},
                {"TransferAccountID", "transferAccountId"},
                {"TransferAmount", "transferAmount", Rule::number},
                {"TransferStatus", "transferStatus"},
                {"Expression", "expression"},
                {"TransferExpression", "transferExpression"}});
        out.push_back(std::move(item));
      }
    }
    return out;
  }

  void noteCurrency(const PvkRecord& record, std::string_view field) {
    if (const auto* id = record.get<qint64>(field)) currencyIds_.insert(*id);
  }

  OrderedJson each(std::string_view entity, std::initializer_list<Key> keys) {
    OrderedJson out = OrderedJson::array();
    for (const auto& [id, record] : doc_.collection(entity)) {
      OrderedJson item = objectFor(keys.size() + 1);
      putUid(item, record);
      putAll(item, record, keys);
      out.push_back(std::move(item));
    }
    return out;
  }

  OrderedJson accounts() {
    for (const auto& [id, record] : doc_.collection("Account")) noteCurrency(record, "currencyId");
    return each("Account", {{"ID", "id"},
                            {"Name", "name"},
                            {"Number", "number"},
                            {"CurrencyID", "currencyId"},
                            {"BankID", "bankId"},
                            {"GroupID", "groupId"},
                            {"Closed", "closed"},
                            {"InitialBalance", "initialBalance", Rule::number},
                            {"Limit", "limit", Rule::number},
                            {"Apr", "apr", Rule::number},
                            {"Comment", "comment"},
                            {"HideReconciled", "hideReconciled"},
                            {"SyncEnabled", "syncEnabled"}});
  }

  // Each walked transaction is dropped once its element is built: nothing
  // looks transactions up, and the two forms would otherwise be held at once.
  OrderedJson transactions() {
    OrderedJson out = OrderedJson::array();
    PvkCollection& walked = doc_.collection("Transaction");
    for (auto next = walked.begin(); next != walked.end(); next = walked.erase(next)) {
      const PvkRecord& record = next->second;
      OrderedJson item = objectFor(25);
      putUid(item, record);
      putAll(item, record, {{"ID", "id"}, {"AccountID", "accountId"}});
      const QString when = date(record.find("date"));
      if (when == QLatin1String("1971-01-01")) ++placeholderDates_;
      item["Date"] = when.toStdString();
      putAll(item, record,
             {{"Type", "type"},
              {"PayeeID", "payeeId"},
              {"CategoryID", "categoryId"},
              {"Amount", "amount", Rule::number},
              {"Comment", "comment"},
              {"Status", "status"},
              {"Number", "number"},
              {"TransferNumber", "transferNumber"},
              {"TransferAccountID", "transferAccountId"},
              {"TransferAmount", "transferAmount", Rule::number},
              {"TransferStatus", "transferStatus"},
              {"Expression", "expression"},
              {"TransferExpression", "transferExpression"},
              {"ExtType", "extType"}});
      item["FITID"] = "";
      putAll(item, record, {{"ReceiptUrls", "receiptUrls"}});
      const PvkRecordBox* ext = record.get<PvkRecordBox>("ext");
      if (asInt(record.find("extType"), 0) == 1 && ext != nullptr && *ext) {
        OrderedJson investment = objectFor(6);
        putAll(investment, **ext,
               {{"Type", "type"},
                {"InvestmentID", "investmentId"},
                {"Count", "count", Rule::number},
                {"Price", "price", Rule::number},
                {"Commission", "commission", Rule::number},
                {"Dividend", "dividend", Rule::number}});
        item["InvestmentTransaction"] = std::move(investment);
      }
      item["Tags"] = tagList(record);
      OrderedJson links = OrderedJson::array();
      if (const auto* list = record.get<PvkRecordList>("links")) {
        for (const PvkRecord& link : *list) {
          const PvkValue* value = link.find("link");
          links.push_back(OrderedJson{{"Link", value ? valueJson(*value) : OrderedJson()}});
        }
      }
      item["Links"] = std::move(links);
      item["Splits"] = splits(record);
      out.push_back(std::move(item));
    }
    return out;
  }

  OrderedJson categories() {
    OrderedJson out = OrderedJson::array();
    for (const auto& [id, record] : doc_.collection("Category")) {
      OrderedJson item = objectFor(10);
      putUid(item, record);
      putAll(item, record, {{"ID", "id"}});
      if (const auto* fullName = record.get<QString>("fullName")) {
        item["Name"] = fullName->section(QLatin1Char(':'), 0, 0).toStdString();
      }
      putAll(item, record,
             {{"FullName", "fullName"},
              {"Comment", "comment"},
              {"BudgetLimit", "budgetLimit", Rule::number},
              {"BudgetPeriod", "budgetPeriod"},
              {"BudgetForSubcategories", "budgetForSubcategories"},
              {"Code", "code"},
              {"VAT", "vat", Rule::number}});
      out.push_back(std::move(item));
    }
    return out;
  }

  OrderedJson budgetLimits() {
    OrderedJson out = OrderedJson::array();
    const PvkRecord* block = doc_.single("budget.limits");
    const auto* limits = block ? block->get<PvkRecordList>("limits") : nullptr;
    if (limits == nullptr) return out;
    for (const PvkRecord& limit : *limits) {
      OrderedJson item = objectFor(3);
      item["Month"] = QStringLiteral("%1-%2-01")
                          .arg(asInt(limit.find("year"), 0), 4, 10, QLatin1Char('0'))
                          .arg(asInt(limit.find("month"), 0), 2, 10, QLatin1Char('0'))
                          .toStdString();
      putAll(item, limit, {{"CategoryID", "categoryId"}, {"Limit", "limit", Rule::number}});
      out.push_back(std::move(item));
    }
    return out;
  }

  OrderedJson bills() {
    OrderedJson out = OrderedJson::array();
    const PvkRecord none;
    for (const auto& [id, record] : doc_.collection("Bill")) {
      const PvkRecordBox* box = record.get<PvkRecordBox>("txn");
      const PvkRecord& txn = box != nullptr && *box ? **box : none;
      OrderedJson item = objectFor(20);
      putUid(item, record);
      putAll(item, record,
             {{"ID", "id"},
              {"NextDate", "nextDate", Rule::date},
              {"Frequency", "frequency"},
              {"Automatic", "automatic"},
              {"NumberOfPayments", "numberOfPayments"}});
      putAll(item, txn,
             {{"TransactionType", "type"},
              {"AccountID", "accountId"},
              {"PayeeID", "payeeId"},
              {"CategoryID", "categoryId"},
              {"Amount", "amount", Rule::number},
              {"Comment", "comment"},
              {"Status", "status"},
              {"TransferAccountID", "transferAccountId"},
              {"TransferAmount", "transferAmount", Rule::number},
              {"Expression", "expression"},
              {"TransferExpression", "transferExpression"}});
      if (OrderedJson list = splits(txn); !list.empty()) item["Splits"] = std::move(list);
      if (OrderedJson tags = tagList(txn); !tags.empty()) item["Tags"] = std::move(tags);
      out.push_back(std::move(item));
    }
    return out;
  }

  static OrderedJson currencies() {
    OrderedJson out = OrderedJson::array();
    for (const BrackelCurrency& currency : brackelCurrencies()) {
      out.push_back(OrderedJson{{"ID", currency.id}, {"Name", std::string(currency.name)},
                                {"Symbol", std::string(currency.code)}});
    }
    return out;
  }

  OrderedJson investments() {
    OrderedJson out = OrderedJson::array();
    for (const auto& [id, record] : doc_.collection("Investment")) {
      noteCurrency(record, "currencyId");
      OrderedJson item = objectFor(11);
      putUid(item, record);
      putAll(item, record,
             {{"ID", "id"},
              {"Name", "name"},
              {"Symbol", "symbol"},
              {"Type", "type"},
              {"CurrencyID", "currencyId"},
              {"Comment", "comment"},
              {"Extractor", "extractor"},
              {"DivideBy100", "divideBy100"},
              {"AutoDownloadEnabled", "autoDownloadEnabled"}});
      OrderedJson prices = OrderedJson::array();
      if (const auto* list = record.get<PvkRecordList>("prices")) {
        for (const PvkRecord& price : *list) {
          OrderedJson entry = objectFor(10);
          if (const PvkValue* when = price.find("date")) entry["Date"] = date(when).toStdString();
          putAll(entry, price,
                 {{"Price", "price", Rule::number},
                  {"Change", "change", Rule::number},
                  {"Open", "open", Rule::number},
                  {"Volume", "volume", Rule::number},
                  {"PE", "pe", Rule::number},
                  {"EPS", "eps", Rule::number},
                  {"DivYield", "divYield", Rule::number},
                  {"52WeekLow", "week52Low", Rule::number},
                  {"52WeekHigh", "week52High", Rule::number}});
          prices.push_back(std::move(entry));
        }
      }
      item["Prices"] = std::move(prices);
      out.push_back(std::move(item));
    }
    return out;
  }

  OrderedJson rates() {
    OrderedJson out = OrderedJson::array();
    for (const PvkRecord& rate : doc_.rates) {
      noteCurrency(rate, "sourceCurrencyId");
      noteCurrency(rate, "targetCurrencyId");
      OrderedJson item = objectFor(5);
      item["UID"] = "00000000-0000-0000-0000-000000000000";
      putAll(item, rate,
             {{"SourceCurrencyID", "sourceCurrencyId"},
              {"TargetCurrencyID", "targetCurrencyId"},
              {"Rate", "rate", Rule::number},
              {"Date", "date", Rule::date}});
      out.push_back(std::move(item));
    }
    return out;
  }

  OrderedJson userSettings() {
    OrderedJson out = OrderedJson::object();
    if (const PvkRecord* block = doc_.single("user.currency")) {
      noteCurrency(*block, "currencyId");
      putAll(out, *block, {{"CurrencyID", "currencyId"}});
    }
    if (const PvkRecord* block = doc_.single("user.homeAccount")) putAll(out, *block, {{"HomeAccountID", "homeAccountId"}});
    if (const PvkRecord* block = doc_.single("user.homeScreen")) putAll(out, *block, {{"HomeScreen", "homeScreen"}});
    if (const PvkRecord* block = doc_.single("user.fiscalYear")) {
      putAll(out, *block, {{"FiscalYearDay", "fiscalYearDay"}, {"FiscalYearMonth", "fiscalYearMonth"}});
    }
    return out;
  }

  PvkStoreDocument& doc_;
  qint64 datePosition_;
  std::set<qint64> currencyIds_;
  int placeholderDates_ = 0;
};

}  // namespace

QString PvkReadReport::toString() const {
  return QStringLiteral("PvkReadReport(%1/55 entries, ended at %2, PvkPvoLayout.%3, %4 currency ids to confirm)")
      .arg(entriesRead)
      .arg(endedAt ? QString::number(*endedAt) : QStringLiteral("null"))
      .arg(layout == PvkPvoLayout::current ? QStringLiteral("current") : QStringLiteral("older"))
      .arg(currencyIdsToConfirm.size());
}

std::string formatG16(double x) {
  // std::to_chars follows the C locale's %.16g whatever locale Qt has set.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::general, 16);
  return std::string(buffer, result.ptr);
}

OrderedJson pvkDoubleToJson(double x) {
  const std::string text = formatG16(x);
  if (text.find_first_of(".e") == std::string::npos) {
    qint64 whole = 0;
    std::from_chars(text.data(), text.data() + text.size(), whole);
    return whole;
  }
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

QString pvkGuidText(const QString& hex) {
  if (hex.size() != 32) return hex;
  const auto byte = [&hex](int i) { return hex.mid(2 * i, 2).toLower(); };
  QString out;
  for (const int i : {3, 2, 1, 0}) out += byte(i);
  out += u'-';
  for (const int i : {5, 4}) out += byte(i);
  out += u'-';
  for (const int i : {7, 6}) out += byte(i);
  out += u'-';
  for (const int i : {8, 9}) out += byte(i);
  out += u'-';
  for (int i = 10; i < 16; ++i) out += byte(i);
  return out;
}

PvkRead convertPvkWalk(PvkStoreWalk walk) {
  if (walk.endedAt && *walk.endedAt < kFirstReadableEntry) {
    throw PvkStoreException(*walk.endedAt, walk.position, PvkStoreProblem::tooOld);
  }
  const qint64 datePosition = walk.entryEnds.size() >= 27 ? walk.entryEnds[26] : 0;
  Builder builder(walk.document, datePosition);
  OrderedJson map = builder.build();
  PvkReadReport report{walk.entriesRead,       walk.endedAt, walk.layout, walk.windows1252Texts,
                       builder.currencyIdsToConfirm(), builder.placeholderDates(), {}};
  // The records are not needed past the map: free them before the document is read.
  walk.document = PvkStoreDocument();
  return PvkRead{LegacyDocument::fromJson(std::move(map)), std::move(report)};
}

PvkRead convertPvkStore(QByteArrayView store) { return convertPvkWalk(readStore(store)); }

PvkRead readLegacyPvk(QByteArrayView fileBytes, const PvkSecrets& secrets, QStringView keyPrefix) {
  PvkStoreWalk walk;
  QString opener;
  {
    // The walk copies what it keeps: the store goes before the conversion.
    PvkOpened opened = openPvk(fileBytes, secrets, keyPrefix);
    walk = readStore(opened.store);
    opener = std::move(opened.keyPrefix);
  }
  PvkRead read = convertPvkWalk(std::move(walk));
  read.report.keyPrefix = std::move(opener);
  return read;
}

}  // namespace pv
