// The account list's file layouts:
//
//   txt  := grid lines, cells joined by TAB, each line ended by LF
//   csv  := grid lines, every cell in double quotes ("" inside), joined by ","
//   grid := "Account" "Number" "Status" "Balance" ["Available Balance"] "Currency"
//           (account-row* [section-name " Total" row])* "Grand Total" row
//   qif  := ("!Account" LF "N" name LF "TBank" LF "$" balance LF "^" LF)*
//   xml  := '<?xml version="1.0" encoding="UTF-8"?>' LF "<Accounts>" LF
//           (section | account)* "  <Total>" total "</Total>" LF "</Accounts>" LF
//           section := '  <Section name=".." total=".." currency="..">' LF
//                      account* "  </Section>" LF
//           account := "<Account>" LF, then Name, Number, Group, Balance,
//                      Currency and Closed one per line, then "</Account>" LF
//   json := {"sections": [{"name", "total", "currency", "accounts": [{"name",
//           "number", "group", "balance", "currency", "closed"}]}],
//           "total", "currency"}, indented by two
//
// Names and numbers may come from an import or another device: a line
// break in QIF or TXT would start a record or a row of its own, so those two
// write each CR and LF (and in TXT each tab) as a blank.
#include "ui/accounts/export/account_list_export.h"

#include <nlohmann/json.hpp>

#include <QChar>

#include <algorithm>
#include <utility>

#include "core/json_text.h"
#include "core/world_currencies.h"

namespace pv {

namespace {

const QString kMixed = QStringLiteral("Mixed currencies");
const QString kUngrouped = QStringLiteral("(Ungrouped)");

struct Section {
  std::optional<QString> name{};
  std::vector<const AccountListRow*> rows{};
  Decimal subtotal{};
  [[nodiscard]] const AccountListRow& first() const { return *rows.front(); }
};

int placesOf(const AccountListRow& row) { return row.places ? *row.places : minorUnitDigitsOf(row.currency); }

template <class Rows>
int maxPlaces(const Rows& rows) {
  int most = 0;
  for (const AccountListRow* row : rows) most = std::max(most, placesOf(*row));
  return most;
}

std::vector<Section> sectionsOf(const std::vector<AccountListRow>& rows) {
  std::vector<Section> sections;
  std::map<QString, std::size_t> byKey;
  std::optional<std::size_t> common;
  for (const AccountListRow& row : rows) {
    std::size_t at = 0;
    if (row.section) {
      const auto [found, added] = byKey.try_emplace(row.sectionKey, sections.size());
      if (added) sections.push_back({row.section, {}, {}});
      at = found->second;
    } else {
      if (!common) {
        common = sections.size();
        sections.push_back({});
      }
      at = *common;
    }
    sections[at].rows.push_back(&row);
    sections[at].subtotal += row.value;
  }
  return sections;
}

// Exactly `places` digits, half away from zero, "." and no grouping.
QString plain(const Decimal& amount, int places) {
  return formatAmount(amount, places, NumberMarks{QStringLiteral("."), QString()}, QString());
}

using AmountText = std::function<QString(const Decimal&, int)>;

AmountText amountTextFor(const std::optional<NumberMarks>& marks) {
  if (!marks) return plain;
  return [m = *marks](const Decimal& amount, int places) { return formatAmount(amount, places, m, QString()); };
}

QString subtotalText(const Section& section, const AmountText& text) {
  if (section.first().sectionMixed) return kMixed;
  const int places = section.first().sectionPlaces ? *section.first().sectionPlaces : maxPlaces(section.rows);
  return text(section.subtotal, places);
}

QString sectionCurrency(const Section& section) {
  if (section.first().sectionMixed) return {};
  return section.first().sectionCurrency.value_or(QString());
}

Decimal grandTotal(const std::vector<Section>& sections) {
  Decimal total;
  for (const Section& section : sections) total += section.subtotal;
  return total;
}

QString totalText(const std::vector<AccountListRow>& rows, const std::vector<Section>& sections,
                  const std::optional<AccountListTotals>& totals, const AmountText& text) {
  if (totals && totals->mixed) return kMixed;
  int places = 2;
  if (totals) {
    places = totals->places;
  } else if (!rows.empty()) {
    std::vector<const AccountListRow*> all;
    for (const AccountListRow& row : rows) all.push_back(&row);
    places = maxPlaces(all);
  }
  return text(grandTotal(sections), places);
}

QString totalsCurrency(const std::optional<AccountListTotals>& totals) {
  return totals && !totals->mixed ? totals->currency : QString();
}

QString blanked(QString text, bool tabs) {
  for (QChar& c : text) {
    if (c == u'\r' || c == u'\n' || (tabs && c == u'\t')) c = u' ';
  }
  return text;
}

// Without what XML 1.0 forbids: C0 controls other than tab, LF and CR,
// U+FFFE, U+FFFF and unpaired surrogates.
QString xmlAllowed(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
      out += c;
      out += text.at(++i);
      continue;
    }
    if (c.isSurrogate()) continue;
    const char16_t u = c.unicode();
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') continue;
    if (u == 0xFFFE || u == 0xFFFF) continue;
    out += c;
  }
  return out;
}

QString xmlText(const QString& text) {
  QString out = xmlAllowed(text);
  out.replace(u'&', QStringLiteral("&amp;"));
  out.replace(u'<', QStringLiteral("&lt;"));
  out.replace(u'>', QStringLiteral("&gt;"));
  return out;
}

// Every attribute is quoted: a double quote in any of them would end it.
QString xmlAttribute(const QString& text) { return xmlText(text).replace(u'"', QStringLiteral("&quot;")); }

std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace

std::vector<AccountListRow> accountListRowsFromSections(
    const std::vector<AccountSection>& sections, const std::map<qint64, QString>& currencyCodes,
    const std::map<qint64, int>& currencyPlaces, const std::map<qint64, QString>& groupNames, bool includeNumbers,
    const std::map<qint64, Decimal>& balances, const SectionCurrencyOf& sectionCurrency,
    const std::map<qint64, Decimal>& values) {
  std::vector<AccountListRow> rows;
  for (const AccountSection& section : sections) {
    std::optional<QString> code;
    std::optional<int> places;
    if (!section.mixedCurrencies && sectionCurrency) {
      auto [c, p] = sectionCurrency(section);
      code = std::move(c);
      places = p;
    }
    for (const Account& account : section.accounts) {
      AccountListRow row;
      row.name = account.name;
      if (includeNumbers) row.number = account.number;
      row.closed = account.isClosed;
      if (account.groupId) {
        if (const auto found = groupNames.find(*account.groupId); found != groupNames.end()) row.group = found->second;
      }
      const auto balance = balances.find(account.id);
      row.balance = balance != balances.end() ? balance->second : account.initialBalance;
      if (!account.currencyId) {
        row.currency = QStringLiteral("USD");
      } else {
        if (const auto found = currencyCodes.find(*account.currencyId); found != currencyCodes.end()) {
          row.currency = found->second;
        }
        if (const auto found = currencyPlaces.find(*account.currencyId); found != currencyPlaces.end()) {
          row.places = found->second;
        }
      }
      if (section.key != QLatin1String("all")) row.section = section.title;
      const auto value = values.find(account.id);
      row.value = value != values.end() ? value->second : row.balance;
      row.sectionKey = section.key;
      row.sectionCurrency = code;
      row.sectionPlaces = places;
      row.sectionMixed = section.mixedCurrencies;
      row.available = availableBalance(row.balance, account.balanceLimit);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

AccountListData accountListData(const AccountsLedger* ledger, AccountGroupBy grouping, bool includeNumbers) {
  if (ledger == nullptr) return {};
  const AccountRowFilter everything{.showClosed = true, .hideZero = false, .query = QString()};
  const std::vector<AccountSection> sections =
      ledger->sections(grouping, everything, englishAccountSectionTexts(), AccountSortBy::myOrder);
  std::map<qint64, QString> codes;
  std::map<qint64, int> places;
  for (const auto& [id, currency] : ledger->currenciesById) {
    codes.emplace(id, currency.code);
    places.emplace(id, static_cast<int>(currency.decimalPlaces));
  }
  std::map<qint64, QString> groups;
  for (const AccountGroup& group : ledger->groups) groups.emplace(group.id, group.name);
  std::map<qint64, Decimal> values;
  for (const auto& [id, value] : ledger->summary.valueByAccount) values.emplace(id, value);
  const SectionCurrencyOf styleOf = [ledger](const AccountSection& section) {
    const MoneyStyle& style = ledger->sectionStyle(section);
    return std::pair<QString, int>(style.code, style.decimalPlaces);
  };
  AccountListData data;
  data.rows = accountListRowsFromSections(sections, codes, places, groups, includeNumbers, ledger->balances, styleOf,
                                          values);
  const MoneyStyle& figures = ledger->figureStyle();
  data.totals = AccountListTotals{figures.code, figures.decimalPlaces, !ledger->summary.total.has_value()};
  return data;
}

ReportGrid accountListGrid(const std::vector<AccountListRow>& rows, const std::optional<AccountListTotals>& totals,
                           const std::optional<NumberMarks>& marks, bool includeAvailable) {
  const AmountText text = amountTextFor(marks);
  ReportGrid grid;
  grid.headers = {QStringLiteral("Account"), QStringLiteral("Number"), QStringLiteral("Status"),
                  QStringLiteral("Balance")};
  grid.numeric = {false, false, false, true};
  if (includeAvailable) {
    grid.headers << QStringLiteral("Available Balance");
    grid.numeric.push_back(true);
  }
  grid.headers << QStringLiteral("Currency");
  grid.numeric.push_back(false);

  const std::vector<Section> sections = sectionsOf(rows);
  for (const Section& section : sections) {
    for (const AccountListRow* row : section.rows) {
      QStringList cells{row->name, row->number, row->closed ? QStringLiteral("Closed") : QString(),
                        text(row->balance, placesOf(*row))};
      if (includeAvailable) cells << (row->available ? text(*row->available, placesOf(*row)) : QString());
      cells << row->currency;
      grid.rows.push_back(std::move(cells));
    }
    if (!section.name) continue;
    const QString name = section.name->isEmpty() ? kUngrouped : *section.name;
    QStringList cells{name + QStringLiteral(" Total"), QString(), QString(), subtotalText(section, text)};
    if (includeAvailable) cells << QString();
    cells << sectionCurrency(section);
    grid.rows.push_back(std::move(cells));
  }
  QStringList total{QStringLiteral("Grand Total"), QString(), QString(), totalText(rows, sections, totals, text)};
  if (includeAvailable) total << QString();
  total << totalsCurrency(totals);
  grid.totals = std::move(total);
  return grid;
}

QString accountListToTxt(const std::vector<AccountListRow>& rows, bool includeAvailable, const NumberMarks& marks,
                         const std::optional<AccountListTotals>& totals) {
  ReportGrid grid = accountListGrid(rows, totals, marks, includeAvailable);
  for (QString& header : grid.headers) header = blanked(header, true);
  for (QStringList& cells : grid.rows) {
    for (QString& cell : cells) cell = blanked(cell, true);
  }
  if (grid.totals) {
    for (QString& cell : *grid.totals) cell = blanked(cell, true);
  }
  return gridToTxt(grid);
}

QString accountListToCsv(const std::vector<AccountListRow>& rows, bool includeAvailable,
                         const std::optional<AccountListTotals>& totals) {
  return gridToCsv(accountListGrid(rows, totals, std::nullopt, includeAvailable));
}

QString accountListToQif(const std::vector<AccountListRow>& rows) {
  QString out;
  for (const AccountListRow& row : rows) {
    out += QStringLiteral("!Account\nN") + blanked(row.name, false) + QStringLiteral("\nTBank\n$") +
           plain(row.balance, placesOf(row)) + QStringLiteral("\n^\n");
  }
  return out;
}

QString accountListToXml(const std::vector<AccountListRow>& rows, const std::optional<AccountListTotals>& totals) {
  const std::vector<Section> sections = sectionsOf(rows);
  QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Accounts>\n");
  const auto element = [&out](const QString& indent, const char* tag, const QString& text) {
    out += indent + u'<' + QLatin1String(tag) + u'>' + xmlText(text) + QStringLiteral("</") + QLatin1String(tag) +
           QStringLiteral(">\n");
  };
  for (const Section& section : sections) {
    const bool named = section.name.has_value();
    if (named) {
      out += QStringLiteral("  <Section name=\"") + xmlAttribute(section.name->isEmpty() ? kUngrouped : *section.name) +
             QStringLiteral("\" total=\"") + xmlAttribute(subtotalText(section, plain)) +
             QStringLiteral("\" currency=\"") + xmlAttribute(sectionCurrency(section)) + QStringLiteral("\">\n");
    }
    const QString indent = named ? QStringLiteral("    ") : QStringLiteral("  ");
    const QString inner = indent + QStringLiteral("  ");
    for (const AccountListRow* row : section.rows) {
      out += indent + QStringLiteral("<Account>\n");
      element(inner, "Name", row->name);
      element(inner, "Number", row->number);
      element(inner, "Group", row->group);
      element(inner, "Balance", plain(row->balance, placesOf(*row)));
      element(inner, "Currency", row->currency);
      element(inner, "Closed", row->closed ? QStringLiteral("true") : QStringLiteral("false"));
      out += indent + QStringLiteral("</Account>\n");
    }
    if (named) out += QStringLiteral("  </Section>\n");
  }
  element(QStringLiteral("  "), "Total", totalText(rows, sections, totals, plain));
  out += QStringLiteral("</Accounts>\n");
  return out;
}

QString accountListToJson(const std::vector<AccountListRow>& rows, const std::optional<AccountListTotals>& totals) {
  using Json = nlohmann::ordered_json;
  const std::vector<Section> sections = sectionsOf(rows);
  Json list = Json::array();
  for (const Section& section : sections) {
    Json entry = Json::object();
    if (section.name) {
      entry["name"] = utf8(section.name->isEmpty() ? kUngrouped : *section.name);
    } else {
      entry["name"] = nullptr;
    }
    entry["total"] = utf8(section.first().sectionMixed ? kMixed : section.subtotal.toString());
    entry["currency"] = utf8(sectionCurrency(section));
    Json accounts = Json::array();
    for (const AccountListRow* row : section.rows) {
      Json account = Json::object();
      account["name"] = utf8(row->name);
      account["number"] = utf8(row->number);
      account["group"] = utf8(row->group);
      account["balance"] = utf8(row->balance.toString());
      account["currency"] = utf8(row->currency);
      account["closed"] = row->closed;
      accounts.push_back(std::move(account));
    }
    entry["accounts"] = std::move(accounts);
    list.push_back(std::move(entry));
  }
  Json root = Json::object();
  root["sections"] = std::move(list);
  root["total"] = utf8(totals && totals->mixed ? kMixed : grandTotal(sections).toString());
  root["currency"] = utf8(totalsCurrency(totals));
  // A lone surrogate in a name becomes U+FFFD rather than failing the export.
  return QString::fromStdString(dumpJson(root, 2, JsonBadUtf8::Replace));
}

}  // namespace pv
