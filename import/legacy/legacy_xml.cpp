#include "import/legacy/legacy_xml.h"

#include <QRegularExpression>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "import/legacy/brackel_currencies.h"
#include "import/legacy/internal/legacy_values.h"
#include "import/legacy/internal/legacy_xml_tree.h"
#include "import/legacy/legacy_format_error.h"

namespace pv {

using legacy::XmlTree;
using Json = OrderedJson;
using Index = XmlTree::Index;

namespace {

constexpr Index kNone = XmlTree::kNone;

std::string utf8(QStringView text) { return text.toUtf8().toStdString(); }

// Appends a key that the record does not hold yet.
void put(Json& record, const char* key, Json value) {
  record.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

// An optionally signed whole number in decimal digits, white space around
// it allowed, within 64 bits.
std::optional<qint64> integerOf(QStringView text) {
  text = text.trimmed();
  qsizetype i = 0;
  const bool negative = !text.isEmpty() && text[0] == u'-';
  if (!text.isEmpty() && (text[0] == u'-' || text[0] == u'+')) i = 1;
  if (i == text.size()) return std::nullopt;
  // Gathered as a negative number, whose range holds the 64-bit minimum.
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  qint64 value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == kMin) return std::nullopt;
  return -value;
}

Json intOrNull(const std::optional<qint64>& value) { return value ? Json(*value) : Json(nullptr); }

// Could be a JSON number: only its characters, after JSON's white space.
bool mayBeJsonNumber(QStringView text) {
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (!text.isEmpty() && blank(text.front())) text = text.mid(1);
  while (!text.isEmpty() && blank(text.back())) text.chop(1);
  if (text.isEmpty() || !(text[0] == u'-' || (text[0] >= u'0' && text[0] <= u'9'))) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (!((u >= u'0' && u <= u'9') || u == u'-' || u == u'+' || u == u'.' || u == u'e' || u == u'E')) return false;
  }
  return true;
}

// The legacy edition wrote these price attributes with a leading digit,
// which no XML name may have; rewritten, "52WeekLow" reads as "_52WeekLow".
QString sanitizeDigitLeadingAttrNames(const QString& text) {
  const QRegularExpression digitLed(QStringLiteral("(?<=\\s)(\\d\\w*)(?==)"));
  QString rewritten = text;
  rewritten.replace(digitLed, QStringLiteral("_\\1"));
  return rewritten;
}

constexpr const char* kAddressKeys[] = {"Street",      "City", "State", "Zip",   "Country", "HomePhone", "WorkPhone",
                                        "MobilePhone", "Fax",  "Pager", "Email", "WebSite", "Comment"};

// Budget periods by their legacy word; any other text is read as a number.
constexpr std::pair<const char16_t*, int> kBudgetPeriods[] = {
    {u"ONE_WEEK", 1},   {u"TWO_WEEKS", 2},    {u"ONE_MONTH", 3},   {u"TWO_MONTHS", 4}, {u"THREE_MONTHS", 5},
    {u"FOUR_MONTHS", 6}, {u"SIX_MONTHS", 7}, {u"NINE_MONTHS", 8}, {u"ONE_YEAR", 9},   {u"HALF_MONTH", 10}};

// The record readers over one parsed export. Child elements are matched by
// local name, attributes by exact name; what is missing reads as null.
class ExportReader {
 public:
  explicit ExportReader(const XmlTree& tree) : t_(tree) {}

  Json document() const;

 private:
  // Lookups.
  Index firstChild(Index element, QStringView local) const {
    if (element == kNone) return kNone;
    for (Index c = t_.firstChild(element); c != kNone; c = t_.nextSibling(c)) {
      if (t_.localName(c) == local) return c;
    }
    return kNone;
  }
  // The integer values of attribute `attribute` of the children named
  // `local`, in order; with `onlyFirst`, at most one.
  std::vector<qint64> childInts(Index element, QStringView local, QStringView attribute,
                                bool onlyFirst = false) const {
    std::vector<qint64> values;
    if (element == kNone) return values;
    for (Index c = t_.firstChild(element); c != kNone; c = t_.nextSibling(c)) {
      if (t_.localName(c) != local) continue;
      const std::optional<QStringView> text = t_.attribute(c, attribute);
      if (const std::optional<qint64> value = text ? integerOf(*text) : std::nullopt) {
        values.push_back(*value);
        if (onlyFirst) break;
      }
    }
    return values;
  }
  std::vector<qint64> ids(Index element, QStringView local) const { return childInts(element, local, u"ID"); }
  Json firstId(Index element, QStringView local) const { return code(element, local, u"ID"); }
  Json code(Index element, QStringView local, QStringView attribute) const {
    return firstOf(childInts(element, local, attribute, true));
  }
  static Json firstOf(const std::vector<qint64>& values) { return nth(values, 0); }
  static Json nth(const std::vector<qint64>& values, std::size_t i) {
    return i < values.size() ? Json(values[i]) : Json(nullptr);
  }
  static Json idList(const std::vector<qint64>& values) {
    Json list = Json::array();
    for (const qint64 value : values) list.push_back(value);
    return list;
  }

  Json text(Index element, QStringView attribute) const {
    if (element == kNone) return nullptr;
    const std::optional<QStringView> value = t_.attribute(element, attribute);
    return value ? Json(utf8(*value)) : Json(nullptr);
  }
  // The attribute's text as the JSON reader gives a number; any other text
  // unchanged.
  Json n(Index element, QStringView attribute) const {
    if (element == kNone) return nullptr;
    const std::optional<QStringView> value = t_.attribute(element, attribute);
    if (!value) return nullptr;
    std::string bytes = utf8(*value);
    if (mayBeJsonNumber(*value)) {
      const Json number = parseOrderedJson(bytes);
      if (number.is_number()) return utf8(legacy::str(number));
    }
    return bytes;
  }
  static Json orElse(Json value, Json fallback) { return value.is_null() ? std::move(fallback) : std::move(value); }

  // The id of a record's own "ID" attribute.
  Json ownId(Index element) const {
    const std::optional<QStringView> value = t_.attribute(element, u"ID");
    return intOrNull(value ? integerOf(*value) : std::nullopt);
  }

  // Records.
  Json stub(Index element, QStringView idChild, bool withUid) const {
    Json record = Json::object();
    put(record, "ID", firstId(element, idChild));
    put(record, "Name", text(element, u"Name"));
    if (withUid) put(record, "UID", text(element, u"UID"));
    return record;
  }
  Json currency(Index element) const;
  Json account(Index element) const;
  Json payee(Index element) const;
  Json address(Index element) const;
  Json category(Index element) const;
  static Json budgetPeriod(const Json& text);
  Json transaction(Index element) const;
  Json receiptUrls(Index element) const;
  Json splits(Index element) const;
  Json tags(Index element) const;
  Json links(Index element) const;
  Json investmentTransaction(Index element) const;
  Json split(Index element) const;
  Json exchangeRate(Index element) const;
  Json budgetLimit(Index element) const;
  Json investment(Index element) const;
  Json investmentPrice(Index element) const;
  Json bill(Index element) const;
  void billTemplate(Json& record, Index templateTransaction) const;
  Json bank(Index element) const;
  Json favoriteReport(Index element) const;
  Json currencies() const;
  Json referencedBrackelCurrencies() const;
  Json userSettings() const;

  template <class Read>
  Json each(QStringView name, Read read) const {
    Json list = Json::array();
    for (const Index element : t_.named(name)) list.push_back(read(element));
    return list;
  }

  const XmlTree& t_;
};

Json ExportReader::currency(Index element) const {
  Json record = Json::object();
  put(record, "ID", firstId(element, u"CurrencyID"));
  put(record, "UID", text(element, u"UID"));
  put(record, "Name", text(element, u"Name"));
  put(record, "Symbol", text(element, u"Symbol"));
  return record;
}

Json ExportReader::account(Index element) const {
  Json record = Json::object();
  put(record, "ID", firstId(element, u"AccountID"));
  put(record, "UID", text(element, u"UID"));
  put(record, "Name", text(element, u"Name"));
  put(record, "Number", text(element, u"Number"));
  put(record, "Comment", text(element, u"Comment"));
  put(record, "InitialBalance", n(element, u"InitialBalance"));
  put(record, "Limit", n(element, u"Limit"));
  put(record, "Apr", n(element, u"APR"));
  put(record, "CurrencyID", firstId(element, u"CurrencyID"));
  put(record, "GroupID", firstId(element, u"AccountGroupID"));
  put(record, "BankID", firstId(element, u"BankID"));
  put(record, "Closed", text(element, u"IsClosed"));
  put(record, "HideReconciled", text(element, u"HideReconciled"));
  put(record, "SyncEnabled", text(element, u"SyncEnabled"));
  return record;
}

Json ExportReader::payee(Index element) const {
  Json record = Json::object();
  put(record, "ID", firstId(element, u"PayeeID"));
  put(record, "UID", text(element, u"UID"));
  put(record, "Name", text(element, u"Name"));
  put(record, "Comment", text(element, u"Comment"));
  put(record, "State", code(element, u"PayeeState", u"State"));
  const Index addressElement = firstChild(element, u"Address");
  put(record, "Address", addressElement == kNone ? Json(nullptr) : address(addressElement));
  return record;
}

Json ExportReader::address(Index element) const {
  // Each part is an attribute, or else the text of a child element.
  Json record = Json::object();
  for (const char* key : kAddressKeys) {
    const QString name = QString::fromLatin1(key);
    Json value = text(element, name);
    if (value.is_null()) {
      const Index child = firstChild(element, name);
      if (child != kNone) value = utf8(t_.innerText(child));
    }
    put(record, key, std::move(value));
  }
  return record;
}

Json ExportReader::category(Index element) const {
  Json record = Json::object();
  put(record, "ID", firstId(element, u"CategoryID"));
  put(record, "UID", text(element, u"UID"));
  put(record, "Name", text(element, u"Name"));
  put(record, "FullName", text(element, u"Name"));
  put(record, "Comment", text(element, u"Comment"));
  put(record, "BudgetLimit", n(element, u"BudgetLimit"));
  put(record, "BudgetForSubcategories", text(element, u"BudgetForSubcategories"));
  put(record, "Code", text(element, u"Code"));
  put(record, "VAT", text(element, u"VAT"));
  put(record, "BudgetPeriod", budgetPeriod(text(element, u"BudgetPeriod")));
  return record;
}

Json ExportReader::budgetPeriod(const Json& text) {
  if (text.is_null()) return nullptr;
  const QString word = QString::fromStdString(text.get<std::string>());
  const QString upper = word.toUpper();
  for (const auto& [name, code] : kBudgetPeriods) {
    if (upper == QStringView(name)) return code;
  }
  return intOrNull(integerOf(word));
}

Json ExportReader::transaction(Index element) const {
  const std::vector<qint64> accounts = ids(element, u"AccountID");
  const std::vector<qint64> states = childInts(element, u"TransactionState", u"State");
  Json record = Json::object();
  put(record, "ID", firstId(element, u"TransactionID"));
  put(record, "UID", text(element, u"UID"));
  put(record, "AccountID", nth(accounts, 0));
  put(record, "TransferAccountID", nth(accounts, 1));
  put(record, "Date", text(element, u"Date"));
  put(record, "Type", code(element, u"TransactionType", u"Type"));
  put(record, "PayeeID", firstId(element, u"PayeeID"));
  put(record, "CategoryID", firstId(element, u"CategoryID"));
  put(record, "Amount", n(element, u"Amount"));
  put(record, "TransferAmount", n(element, u"TransferAmount"));
  put(record, "Status", nth(states, 0));
  put(record, "TransferStatus", nth(states, 1));
  put(record, "Number", text(element, u"Number"));
  put(record, "TransferNumber", text(element, u"TransferNumber"));
  put(record, "Comment", text(element, u"Comment"));
  put(record, "Expression", text(element, u"Expression"));
  put(record, "TransferExpression", text(element, u"TransferExpression"));
  put(record, "ExtType", text(element, u"ExtType"));
  put(record, "FITID", text(element, u"FITID"));
  put(record, "ReceiptID", text(element, u"ReceiptID"));
  put(record, "ReceiptUrls", receiptUrls(element));
  put(record, "Splits", splits(element));
  put(record, "Tags", tags(element));
  put(record, "Links", links(element));
  put(record, "InvestmentTransaction", investmentTransaction(element));
  return record;
}

Json ExportReader::receiptUrls(Index element) const {
  Json list = Json::array();
  if (const std::optional<QStringView> urls = t_.attribute(element, u"ReceiptUrls")) {
    for (const QStringView piece : urls->split(u',', Qt::SkipEmptyParts)) list.push_back(utf8(piece));
  }
  return list;
}

Json ExportReader::splits(Index element) const {
  Json list = Json::array();
  const Index splitList = firstChild(element, u"SplitList");
  if (splitList == kNone) return list;
  for (Index c = t_.firstChild(splitList); c != kNone; c = t_.nextSibling(c)) {
    if (t_.localName(c) == u"SplitItem") list.push_back(split(c));
  }
  return list;
}

Json ExportReader::tags(Index element) const {
  Json list = Json::array();
  Index tagList = firstChild(element, u"TagIDList");
  if (tagList == kNone) tagList = firstChild(element, u"TagList");
  if (tagList == kNone) return list;
  for (Index c = t_.firstChild(tagList); c != kNone; c = t_.nextSibling(c)) {
    if (t_.localName(c) != u"TagID") continue;
    Json tag = Json::object();
    put(tag, "TagID", ownId(c));
    list.push_back(std::move(tag));
  }
  return list;
}

Json ExportReader::links(Index element) const {
  Json list = Json::array();
  const Index linkList = firstChild(element, u"LinkList");
  if (linkList == kNone) return list;
  for (Index c = t_.firstChild(linkList); c != kNone; c = t_.nextSibling(c)) {
    if (t_.localName(c) != u"Link") continue;
    Json link = Json::object();
    put(link, "Link", text(c, u"Link"));
    list.push_back(std::move(link));
  }
  return list;
}

Json ExportReader::investmentTransaction(Index element) const {
  const Index trade = firstChild(element, u"InvestmentTransaction");
  if (trade == kNone) return nullptr;
  Json record = Json::object();
  put(record, "Type", code(trade, u"InvestmentTransactionType", u"Type"));
  put(record, "InvestmentID", firstId(trade, u"InvestmentID"));
  put(record, "Dividend", n(trade, u"Dividend"));
  put(record, "Count", n(trade, u"Count"));
  put(record, "Price", n(trade, u"Price"));
  put(record, "Commission", n(trade, u"Commission"));
  return record;
}

Json ExportReader::split(Index element) const {
  Json record = Json::object();
  put(record, "CategoryID", firstId(element, u"CategoryID"));
  put(record, "Amount", n(element, u"Amount"));
  put(record, "Comment", text(element, u"Comment"));
  put(record, "Expression", text(element, u"Expression"));
  put(record, "TransferExpression", text(element, u"TransferExpression"));
  put(record, "TransferAccountID", firstId(element, u"AccountID"));
  put(record, "TransferAmount", n(element, u"TransferAmount"));
  put(record, "TransferStatus", code(element, u"TransactionState", u"State"));
  return record;
}

Json ExportReader::exchangeRate(Index element) const {
  const std::vector<qint64> currencies = ids(element, u"CurrencyID");
  Json record = Json::object();
  put(record, "SourceCurrencyID", nth(currencies, 0));
  put(record, "TargetCurrencyID", nth(currencies, 1));
  put(record, "Rate", n(element, u"Rate"));
  put(record, "Date", text(element, u"UpdateDate"));
  return record;
}

Json ExportReader::budgetLimit(Index element) const {
  const std::optional<QStringView> yearText = t_.attribute(element, u"Year");
  const std::optional<QStringView> monthText = t_.attribute(element, u"Month");
  const std::optional<qint64> year = yearText ? integerOf(*yearText) : std::nullopt;
  const std::optional<qint64> month = monthText ? integerOf(*monthText) : std::nullopt;
  Json record = Json::object();
  put(record, "CategoryID", firstId(element, u"CategoryID"));
  Json first = nullptr;
  if (year && month) {
    first = utf8(QString::number(*year) + u'-' + QString::number(*month).rightJustified(2, u'0') + QStringLiteral("-01"));
  }
  put(record, "Month", std::move(first));
  put(record, "Limit", n(element, u"Limit"));
  return record;
}

Json ExportReader::investment(Index element) const {
  Json record = Json::object();
  put(record, "ID", firstId(element, u"InvestmentID"));
  put(record, "UID", text(element, u"UID"));
  put(record, "Name", text(element, u"Name"));
  put(record, "Symbol", text(element, u"Symbol"));
  put(record, "Type", code(element, u"InvestmentType", u"Type"));
  put(record, "CurrencyID", firstId(element, u"CurrencyID"));
  put(record, "Comment", text(element, u"Comment"));
  put(record, "Extractor", text(element, u"Extractor"));
  put(record, "DivideBy100", text(element, u"DivideBy100"));
  put(record, "AutoDownloadEnabled", text(element, u"AutoDownloadEnabled"));
  Json prices = Json::array();
  const Index priceList = firstChild(element, u"PriceList");
  if (priceList != kNone) {
    for (Index c = t_.firstChild(priceList); c != kNone; c = t_.nextSibling(c)) {
      if (t_.localName(c) == u"InvestmentPrice") prices.push_back(investmentPrice(c));
    }
  }
  put(record, "Prices", std::move(prices));
  return record;
}

Json ExportReader::investmentPrice(Index element) const {
  Json record = Json::object();
  put(record, "Date", text(element, u"Date"));
  for (const char* key : {"Price", "Change", "Open", "Volume", "PE", "EPS", "DivYield"}) {
    put(record, key, n(element, QString::fromLatin1(key)));
  }
  put(record, "52WeekLow", orElse(n(element, u"_52WeekLow"), n(element, u"my52WeekLow")));
  put(record, "52WeekHigh", orElse(n(element, u"_52WeekHigh"), n(element, u"my52WeekHigh")));
  return record;
}

Json ExportReader::bill(Index element) const {
  // The bill's template transaction, when it has one, carries the amounts.
  const Index t = firstChild(element, u"Transaction");
  const Index source = t == kNone ? element : t;
  Json record = Json::object();
  put(record, "ID", firstId(element, u"BillID"));
  put(record, "Name", text(element, u"Name"));
  put(record, "AccountID", orElse(firstId(element, u"AccountID"), firstId(t, u"AccountID")));
  put(record, "PayeeID", orElse(firstId(t, u"PayeeID"), firstId(element, u"PayeeID")));
  put(record, "CategoryID", firstId(source, u"CategoryID"));
  put(record, "Amount", n(source, u"Amount"));
  put(record, "Type", code(source, u"TransactionType", u"Type"));
  put(record, "Frequency", code(element, u"Frequency", u"FrequencyType"));
  put(record, "Period", text(element, u"Period"));
  put(record, "NumberOfPayments", text(element, u"NumberOfPayments"));
  put(record, "NextDate", orElse(text(element, u"NextDate"), text(element, u"Date")));
  put(record, "Automatic", orElse(text(element, u"Automatic"), text(element, u"AutoPost")));
  put(record, "Comment", text(source, u"Comment"));
  put(record, "LeadDays", text(element, u"LeadDays"));
  put(record, "TransferAccountID", nth(ids(t, u"AccountID"), 1));
  put(record, "TransferAmount", n(t, u"TransferAmount"));
  put(record, "UID", text(element, u"UID"));
  if (t != kNone) billTemplate(record, t);
  return record;
}

void ExportReader::billTemplate(Json& record, Index t) const {
  for (const char* key : {"Number", "TransferNumber", "Expression", "TransferExpression", "ExtType", "ReceiptID"}) {
    put(record, key, text(t, QString::fromLatin1(key)));
  }
  put(record, "ReceiptUrls", receiptUrls(t));
  put(record, "Date", text(t, u"Date"));
  put(record, "Status", code(t, u"TransactionState", u"State"));
  put(record, "Splits", splits(t));
  put(record, "Tags", tags(t));
  put(record, "Links", links(t));
  put(record, "InvestmentTransaction", investmentTransaction(t));
}

Json ExportReader::bank(Index element) const {
  Json record = stub(element, u"BankID", false);
  for (const char* key : {"UID", "Address", "Phone", "WebAddress", "BankNumber", "SwiftCode", "TransferCode",
                          "Comment", "FipID"}) {
    put(record, key, text(element, QString::fromLatin1(key)));
  }
  return record;
}

Json ExportReader::favoriteReport(Index element) const {
  Json record = stub(element, u"FavoriteReportID", true);
  put(record, "Comment", text(element, u"Comment"));
  put(record, "ReportType", text(element, u"ReportType"));
  const Index criteria = firstChild(element, u"ReportFilterCriteria");
  if (criteria == kNone) return record;
  Json filter = Json::object();
  for (const char* key : {"HideZeroRows", "IncludeClosedAccounts", "IncludeTransfers", "SearchText", "ShowSubTotals"}) {
    put(filter, key, text(criteria, QString::fromLatin1(key)));
  }
  constexpr std::pair<const char*, const char16_t*> kLists[] = {{"AccountIDList", u"AccountID"},
                                                                 {"CategoryIDList", u"CategoryID"},
                                                                 {"InvestmentIDList", u"InvestmentID"},
                                                                 {"PayeeIDList", u"PayeeID"},
                                                                 {"TagIDList", u"TagID"}};
  for (const auto& [list, child] : kLists) {
    const Index listElement = firstChild(criteria, QString::fromLatin1(list));
    put(filter, list, listElement == kNone ? Json(nullptr) : idList(ids(listElement, child)));
  }
  const Index period = firstChild(criteria, u"Period");
  if (period != kNone) {
    Json span = Json::object();
    put(span, "Type", text(period, u"Type"));
    put(span, "StartDate", text(period, u"StartDate"));
    put(span, "EndDate", text(period, u"EndDate"));
    put(filter, "Period", std::move(span));
  }
  put(record, "ReportFilterCriteria", std::move(filter));
  return record;
}

Json ExportReader::currencies() const {
  if (t_.named(u"Currency").empty()) return referencedBrackelCurrencies();
  return each(u"Currency", [this](Index e) { return currency(e); });
}

Json ExportReader::referencedBrackelCurrencies() const {
  // Without currency records, the legacy ids that the export refers to stand
  // for the legacy edition's own table; ids that changed meaning are left out.
  std::set<qint64> referenced;
  for (const Index element : t_.named(u"CurrencyID")) {
    const std::optional<QStringView> id = t_.attribute(element, u"ID");
    if (const std::optional<qint64> value = id ? integerOf(*id) : std::nullopt) referenced.insert(*value);
  }
  Json list = Json::array();
  for (const BrackelCurrency& entry : brackelCurrencies()) {
    if (!referenced.contains(entry.id) || !isStableBrackelCurrencyId(entry.id)) continue;
    Json record = Json::object();
    put(record, "ID", entry.id);
    put(record, "Name", std::string(entry.name));
    put(record, "Symbol", std::string(entry.code));
    list.push_back(std::move(record));
  }
  return list;
}

Json ExportReader::userSettings() const {
  Json settings = Json::object();
  for (const char16_t* name : {u"UserSettings", u"UserOptions"}) {
    for (const Index element : t_.named(QStringView(name))) {
      Json currencyId = firstId(element, u"CurrencyID");
      if (currencyId.is_null()) continue;
      put(settings, "CurrencyID", std::move(currencyId));
      if (t_.attribute(element, u"HomeScreenID")) put(settings, "HomeScreen", text(element, u"HomeScreenID"));
      Json homeAccount = firstId(element, u"AccountID");
      if (!homeAccount.is_null()) put(settings, "HomeAccountID", std::move(homeAccount));
      return settings;
    }
  }
  return settings;
}

Json ExportReader::document() const {
  Json map = Json::object();
  put(map, "Currencies", currencies());
  put(map, "AccountGroups", each(u"AccountGroup", [this](Index e) {
        Json record = Json::object();
        put(record, "ID", firstId(e, u"AccountGroupID"));
        put(record, "UID", text(e, u"UID"));
        put(record, "Name", text(e, u"Name"));
        return record;
      }));
  put(map, "Accounts", each(u"Account", [this](Index e) { return account(e); }));
  put(map, "Payees", each(u"Payee", [this](Index e) { return payee(e); }));
  put(map, "Categories", each(u"Category", [this](Index e) { return category(e); }));
  // A bill's template transaction is read with its bill only.
  Json transactions = Json::array();
  for (const Index element : t_.named(u"Transaction")) {
    if (!t_.belowBill(element)) transactions.push_back(transaction(element));
  }
  put(map, "Transactions", std::move(transactions));
  put(map, "ExchangeRates", each(u"ExchangeRate", [this](Index e) { return exchangeRate(e); }));
  put(map, "BudgetLimits", each(u"BudgetLimit", [this](Index e) { return budgetLimit(e); }));
  put(map, "Investments", each(u"Investment", [this](Index e) { return investment(e); }));
  put(map, "Bills", each(u"Bill", [this](Index e) { return bill(e); }));
  put(map, "Banks", each(u"Bank", [this](Index e) { return bank(e); }));
  put(map, "Tags", each(u"Tag", [this](Index e) {
        Json record = Json::object();
        put(record, "ID", firstId(e, u"TagID"));
        put(record, "UID", text(e, u"UID"));
        put(record, "Name", text(e, u"Name"));
        put(record, "Color", text(e, u"Color"));
        return record;
      }));
  put(map, "ImportRules", each(u"ImportRule", [this](Index e) {
        Json record = stub(e, u"ImportRuleID", true);
        put(record, "SearchString", text(e, u"SearchString"));
        put(record, "Payee", text(e, u"Payee"));
        put(record, "Category", text(e, u"Category"));
        return record;
      }));
  put(map, "FavoriteReports", each(u"FavoriteReport", [this](Index e) { return favoriteReport(e); }));
  put(map, "Receipts", each(u"Receipt", [this](Index e) { return stub(e, u"ReceiptID", true); }));
  put(map, "TransactionCategories", each(u"TransactionCategory", [this](Index e) {
        Json record = Json::object();
        put(record, "ID", ownId(e));
        put(record, "Name", text(e, u"Name"));
        put(record, "UID", text(e, u"UID"));
        return record;
      }));
  put(map, "UserSettings", userSettings());
  return map;
}

[[noreturn]] void notValidXml(const XmlTree::ParseError& error) {
  const QString message = QString::fromLatin1(kNotValidXmlPrefix) + error.description +
                          QStringLiteral(" (line %1, column %2)").arg(error.line).arg(error.column);
  throw LegacyFormatError(message.toStdString());
}

}  // namespace

QString wrongXmlRootMessage(const QString& rootLocalName) {
  return QStringLiteral("Not an Pennyvane XML export (root <") + rootLocalName +
         QStringLiteral(">, expected <PennyvaneDocument>).");
}

LegacyDocument readLegacyXml(const QString& text) {
  // Only the address parts read element text.
  constexpr QStringView kTextParent = u"Address";
  XmlTree::Parsed parsed = XmlTree::parse(text, kTextParent);
  if (!parsed.tree) {
    // The retry rewrites text that did not parse, and only such text.
    parsed = XmlTree::parse(sanitizeDigitLeadingAttrNames(text), kTextParent);
    if (!parsed.tree) notValidXml(parsed.error);
  }
  const XmlTree& tree = *parsed.tree;
  const QStringView root = tree.localName(tree.root());
  if (root == u"MoneyReport") throw LegacyFormatError(kMoneyReportMessage);
  if (root != u"PennyvaneDocument") throw LegacyFormatError(wrongXmlRootMessage(root.toString()).toStdString());
  Json map = ExportReader(tree).document();
  parsed.tree.reset();  // not needed while the document is read from the map
  return LegacyDocument::fromJson(std::move(map));
}

}  // namespace pv
