#include "core/world_currencies.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <vector>

namespace pv {

namespace {

struct Row {
  const char16_t* code;
  const char16_t* name;
  const char16_t* symbol;
  int minorUnitDigits;
};

// In order of code: code, ISO 4217 name, sign, minor-unit digits.
constexpr Row kRows[] = {
    {u"AED", u"UAE Dirham", u"AED", 2},
    {u"AFN", u"Afghani", u"AFN", 2},
    {u"ALL", u"Lek", u"ALL", 2},
    {u"AMD", u"Armenian Dram", u"AMD", 2},
    {u"AOA", u"Kwanza", u"AOA", 2},
    {u"ARS", u"Argentine Peso", u"ARS", 2},
    {u"AUD", u"Australian Dollar", u"A$", 2},
    {u"AWG", u"Aruban Florin", u"AWG", 2},
    {u"AZN", u"Azerbaijan Manat", u"AZN", 2},
    {u"BAM", u"Convertible Mark", u"BAM", 2},
    {u"BBD", u"Barbados Dollar", u"BBD", 2},
    {u"BDT", u"Taka", u"BDT", 2},
    {u"BHD", u"Bahraini Dinar", u"BHD", 3},
    {u"BIF", u"Burundi Franc", u"BIF", 0},
    {u"BMD", u"Bermudian Dollar", u"BMD", 2},
    {u"BND", u"Brunei Dollar", u"BND", 2},
    {u"BOB", u"Boliviano", u"BOB", 2},
    {u"BRL", u"Brazilian Real", u"R$", 2},
    {u"BSD", u"Bahamian Dollar", u"BSD", 2},
    {u"BTN", u"Ngultrum", u"BTN", 2},
    {u"BWP", u"Pula", u"BWP", 2},
    {u"BYN", u"Belarusian Ruble", u"BYN", 2},
    {u"BZD", u"Belize Dollar", u"BZD", 2},
    {u"CAD", u"Canadian Dollar", u"CA$", 2},
    {u"CDF", u"Congolese Franc", u"CDF", 2},
    {u"CHF", u"Swiss Franc", u"CHF", 2},
    {u"CLP", u"Chilean Peso", u"CLP", 0},
    {u"CNY", u"Yuan Renminbi", u"CN\u00A5", 2},
    {u"COP", u"Colombian Peso", u"COP", 2},
    {u"CRC", u"Costa Rican Colon", u"CRC", 2},
    {u"CUP", u"Cuban Peso", u"CUP", 2},
    {u"CVE", u"Cabo Verde Escudo", u"CVE", 2},
    {u"CZK", u"Czech Koruna", u"CZK", 2},
    {u"DJF", u"Djibouti Franc", u"DJF", 0},
    {u"DKK", u"Danish Krone", u"DKK", 2},
    {u"DOP", u"Dominican Peso", u"DOP", 2},
    {u"DZD", u"Algerian Dinar", u"DZD", 2},
    {u"EGP", u"Egyptian Pound", u"EGP", 2},
    {u"ERN", u"Nakfa", u"ERN", 2},
    {u"ETB", u"Ethiopian Birr", u"ETB", 2},
    {u"EUR", u"Euro", u"\u20AC", 2},
    {u"FJD", u"Fiji Dollar", u"FJD", 2},
    {u"FKP", u"Falkland Islands Pound", u"FKP", 2},
    {u"GBP", u"Pound Sterling", u"\u00A3", 2},
    {u"GEL", u"Lari", u"GEL", 2},
    {u"GHS", u"Ghana Cedi", u"GHS", 2},
    {u"GIP", u"Gibraltar Pound", u"GIP", 2},
    {u"GMD", u"Dalasi", u"GMD", 2},
    {u"GNF", u"Guinean Franc", u"GNF", 0},
    {u"GTQ", u"Quetzal", u"GTQ", 2},
    {u"GYD", u"Guyana Dollar", u"GYD", 2},
    {u"HKD", u"Hong Kong Dollar", u"HK$", 2},
    {u"HNL", u"Lempira", u"HNL", 2},
    {u"HTG", u"Gourde", u"HTG", 2},
    {u"HUF", u"Forint", u"HUF", 2},
    {u"IDR", u"Rupiah", u"IDR", 2},
    {u"ILS", u"New Israeli Sheqel", u"\u20AA", 2},
    {u"INR", u"Indian Rupee", u"\u20B9", 2},
    {u"IQD", u"Iraqi Dinar", u"IQD", 3},
    {u"IRR", u"Iranian Rial", u"IRR", 2},
    {u"ISK", u"Iceland Krona", u"ISK", 0},
    {u"JMD", u"Jamaican Dollar", u"JMD", 2},
    {u"JOD", u"Jordanian Dinar", u"JOD", 3},
    {u"JPY", u"Yen", u"\u00A5", 0},
    {u"KES", u"Kenyan Shilling", u"KES", 2},
    {u"KGS", u"Som", u"KGS", 2},
    {u"KHR", u"Riel", u"KHR", 2},
    {u"KMF", u"Comorian Franc", u"KMF", 0},
    {u"KPW", u"North Korean Won", u"KPW", 2},
    {u"KRW", u"Won", u"\u20A9", 0},
    {u"KWD", u"Kuwaiti Dinar", u"KWD", 3},
    {u"KYD", u"Cayman Islands Dollar", u"KYD", 2},
    {u"KZT", u"Tenge", u"KZT", 2},
    {u"LAK", u"Lao Kip", u"LAK", 2},
    {u"LBP", u"Lebanese Pound", u"LBP", 2},
    {u"LKR", u"Sri Lanka Rupee", u"LKR", 2},
    {u"LRD", u"Liberian Dollar", u"LRD", 2},
    {u"LSL", u"Loti", u"LSL", 2},
    {u"LYD", u"Libyan Dinar", u"LYD", 3},
    {u"MAD", u"Moroccan Dirham", u"MAD", 2},
    {u"MDL", u"Moldovan Leu", u"MDL", 2},
    {u"MGA", u"Malagasy Ariary", u"MGA", 2},
    {u"MKD", u"Denar", u"MKD", 2},
    {u"MMK", u"Kyat", u"MMK", 2},
    {u"MNT", u"Tugrik", u"MNT", 2},
    {u"MOP", u"Pataca", u"MOP", 2},
    {u"MRU", u"Ouguiya", u"MRU", 2},
    {u"MUR", u"Mauritius Rupee", u"MUR", 2},
    {u"MVR", u"Rufiyaa", u"MVR", 2},
    {u"MWK", u"Malawi Kwacha", u"MWK", 2},
    {u"MXN", u"Mexican Peso", u"MX$", 2},
    {u"MYR", u"Malaysian Ringgit", u"MYR", 2},
    {u"MZN", u"Mozambique Metical", u"MZN", 2},
    {u"NAD", u"Namibia Dollar", u"NAD", 2},
    {u"NGN", u"Naira", u"NGN", 2},
    {u"NIO", u"Cordoba Oro", u"NIO", 2},
    {u"NOK", u"Norwegian Krone", u"NOK", 2},
    {u"NPR", u"Nepalese Rupee", u"NPR", 2},
    {u"NZD", u"New Zealand Dollar", u"NZ$", 2},
    {u"OMR", u"Rial Omani", u"OMR", 3},
    {u"PAB", u"Balboa", u"PAB", 2},
    {u"PEN", u"Sol", u"PEN", 2},
    {u"PGK", u"Kina", u"PGK", 2},
    {u"PHP", u"Philippine Peso", u"\u20B1", 2},
    {u"PKR", u"Pakistan Rupee", u"PKR", 2},
    {u"PLN", u"Zloty", u"PLN", 2},
    {u"PYG", u"Guarani", u"PYG", 0},
    {u"QAR", u"Qatari Rial", u"QAR", 2},
    {u"RON", u"Romanian Leu", u"RON", 2},
    {u"RSD", u"Serbian Dinar", u"RSD", 2},
    {u"RUB", u"Russian Ruble", u"RUB", 2},
    {u"RWF", u"Rwanda Franc", u"RWF", 0},
    {u"SAR", u"Saudi Riyal", u"SAR", 2},
    {u"SBD", u"Solomon Islands Dollar", u"SBD", 2},
    {u"SCR", u"Seychelles Rupee", u"SCR", 2},
    {u"SDG", u"Sudanese Pound", u"SDG", 2},
    {u"SEK", u"Swedish Krona", u"SEK", 2},
    {u"SGD", u"Singapore Dollar", u"SGD", 2},
    {u"SHP", u"Saint Helena Pound", u"SHP", 2},
    {u"SLE", u"Leone", u"SLE", 2},
    {u"SOS", u"Somali Shilling", u"SOS", 2},
    {u"SRD", u"Surinam Dollar", u"SRD", 2},
    {u"SSP", u"South Sudanese Pound", u"SSP", 2},
    {u"STN", u"Dobra", u"STN", 2},
    {u"SVC", u"El Salvador Colon", u"SVC", 2},
    {u"SYP", u"Syrian Pound", u"SYP", 2},
    {u"SZL", u"Lilangeni", u"SZL", 2},
    {u"THB", u"Baht", u"THB", 2},
    {u"TJS", u"Somoni", u"TJS", 2},
    {u"TMT", u"Turkmenistan New Manat", u"TMT", 2},
    {u"TND", u"Tunisian Dinar", u"TND", 3},
    {u"TOP", u"Pa\u2019anga", u"TOP", 2},
    {u"TRY", u"Turkish Lira", u"TRY", 2},
    {u"TTD", u"Trinidad and Tobago Dollar", u"TTD", 2},
    {u"TWD", u"New Taiwan Dollar", u"NT$", 2},
    {u"TZS", u"Tanzanian Shilling", u"TZS", 2},
    {u"UAH", u"Hryvnia", u"UAH", 2},
    {u"UGX", u"Uganda Shilling", u"UGX", 0},
    {u"USD", u"US Dollar", u"$", 2},
    {u"UYU", u"Peso Uruguayo", u"UYU", 2},
    {u"UZS", u"Uzbekistan Sum", u"UZS", 2},
    {u"VES", u"Bol\u00EDvar Soberano", u"VES", 2},
    {u"VND", u"Dong", u"\u20AB", 0},
    {u"VUV", u"Vatu", u"VUV", 0},
    {u"WST", u"Tala", u"WST", 2},
    {u"XAF", u"CFA Franc BEAC", u"FCFA", 0},
    {u"XCD", u"East Caribbean Dollar", u"EC$", 2},
    {u"XCG", u"Caribbean Guilder", u"XCG", 2},
    {u"XOF", u"CFA Franc BCEAO", u"F CFA", 0},
    {u"XPF", u"CFP Franc", u"CFPF", 0},
    {u"YER", u"Yemeni Rial", u"YER", 2},
    {u"ZAR", u"Rand", u"ZAR", 2},
    {u"ZMW", u"Zambian Kwacha", u"ZMW", 2},
    {u"ZWG", u"Zimbabwe Gold", u"ZWG", 2},
};

// ISO 4217 codes without a row: funds, precious metals, special and test
// codes, and replaced or withdrawn codes.
constexpr std::u16string_view kFurtherIsoCodes[] = {
    u"BOV",
    u"CHE",
    u"CHW",
    u"CLF",
    u"COU",
    u"MXV",
    u"USN",
    u"UYI",
    u"UYW",
    u"XAU",
    u"XAG",
    u"XPD",
    u"XPT",
    u"XDR",
    u"XSU",
    u"XUA",
    u"XBA",
    u"XBB",
    u"XBC",
    u"XBD",
    u"XTS",
    u"XXX",
    u"VED",
    u"BGN",
    u"ANG",
    u"ZWL",
    u"SLL",
    u"HRK",
    u"CUC",
    u"MRO",
    u"STD",
    u"VEF",
    u"BYR",
    u"LTL",
    u"LVL",
    u"EEK",
    u"ZMK",
    u"GHC",
    u"SKK",
    u"CYP",
    u"MTL",
    u"SIT",
    u"TMM",
    u"AZM",
    u"MZM",
    u"ROL",
    u"TRL",
    u"VEB",
    u"CSD",
    u"YUM",
    u"DEM",
    u"FRF",
    u"ITL",
    u"ESP",
    u"NLG",
    u"BEF",
    u"ATS",
    u"PTE",
    u"FIM",
    u"IEP",
    u"GRD",
    u"LUF"
};

constexpr std::u16string_view kBareDollarCodes[] = {
    u"ARS", u"AUD", u"CAD", u"CLP", u"COP", u"HKD", u"MXN", u"NZD", u"SGD", u"USD",
};

const std::vector<WorldCurrency>& table() {
  static const std::vector<WorldCurrency> rows = [] {
    std::vector<WorldCurrency> out;
    out.reserve(std::size(kRows));
    for (const Row& r : kRows) {
      out.push_back({QString::fromUtf16(r.code), QString::fromUtf16(r.name),
                     QString::fromUtf16(r.symbol), r.minorUnitDigits});
    }
    return out;
  }();
  return rows;
}

QString normalizedCode(QStringView code) { return code.trimmed().toString().toUpper(); }

bool listed(std::span<const std::u16string_view> codes, const QString& code) {
  const std::u16string_view key(reinterpret_cast<const char16_t*>(code.utf16()),
                               static_cast<std::size_t>(code.size()));
  return std::find(codes.begin(), codes.end(), key) != codes.end();
}

const WorldCurrency* findNormalized(const QString& code) {
  const auto& rows = table();
  const auto it = std::lower_bound(rows.begin(), rows.end(), code,
                                   [](const WorldCurrency& row, const QString& c) { return row.code < c; });
  return it != rows.end() && it->code == code ? &*it : nullptr;
}

}  // namespace

QString WorldCurrency::label() const { return code + QStringLiteral(" \u2014 ") + name; }

std::span<const WorldCurrency> worldCurrencies() { return table(); }

const WorldCurrency* worldCurrencyByCode(QStringView code) { return findNormalized(normalizedCode(code)); }

int minorUnitDigitsOf(QStringView code) {
  const WorldCurrency* row = worldCurrencyByCode(code);
  return row != nullptr ? row->minorUnitDigits : 2;
}

bool isIsoCurrencyCode(QStringView code) {
  const QString c = normalizedCode(code);
  return findNormalized(c) != nullptr || listed(kFurtherIsoCodes, c);
}

bool hasBareDollarSign(QStringView code) { return listed(kBareDollarCodes, normalizedCode(code)); }

QString dropCurrencySigns(const QString& text) {
  static const QRegularExpression signs(QStringLiteral("[A-Za-z]{0,3}\\p{Sc}"));
  static const QRegularExpression leadingCode(QStringLiteral("^([A-Za-z]{3})\\s*(.*)$"));
  static const QRegularExpression trailingCode(QStringLiteral("^(.*?)\\s*([A-Za-z]{3})$"));
  QString out = text;
  out.remove(signs);
  out = out.trimmed();
  if (const auto m = leadingCode.match(out); m.hasMatch() && worldCurrencyByCode(m.capturedView(1))) {
    out = m.captured(2).trimmed();
  }
  if (const auto m = trailingCode.match(out); m.hasMatch() && worldCurrencyByCode(m.capturedView(2))) {
    out = m.captured(1).trimmed();
  }
  return out;
}

QString stripCurrencyMarks(const QString& text) {
  QString out = text;
  out.remove(u',');
  return dropCurrencySigns(out);
}

}  // namespace pv
