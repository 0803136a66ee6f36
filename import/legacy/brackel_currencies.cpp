#include "import/legacy/brackel_currencies.h"

#include <array>

namespace pv {

namespace {

constexpr std::array<std::string_view, 183> kNames = {
    "Afghanistan Afghani (AFN)",  // 1
    "Albanian Lek (ALL)",  // 2
    "Algerian Dinar (DZD)",  // 3
    "Argentine Peso (ARS)",  // 4
    "Aruba Florin (AWG)",  // 5
    "Australian Dollar (AUD)",  // 6
    "Bahamian Dollar (BSD)",  // 7
    "Bahraini Dinar (BHD)",  // 8
    "Bangladesh Taka (BDT)",  // 9
    "Barbados Dollar (BBD)",  // 10
    "Belize Dollar (BZD)",  // 11
    "Bermuda Dollar (BMD)",  // 12
    "Bhutan Ngultrum (BTN)",  // 13
    "Bolivian Boliviano (BOB)",  // 14
    "Botswana Pula (BWP)",  // 15
    "Brazilian Real (BRL)",  // 16
    "British Pound (GBP)",  // 17
    "Brunei Dollar (BND)",  // 18
    "Burundi Franc (BIF)",  // 19
    "CFA Franc (BCEAO) (XOF)",  // 20
    "CFA Franc (BEAC) (XAF)",  // 21
    "Cambodia Riel (KHR)",  // 22
    "Canadian Dollar (CAD)",  // 23
    "Cape Verde Escudo (CVE)",  // 24
    "Cayman Islands Dollar (KYD)",  // 25
    "Chilean Peso (CLP)",  // 26
    "Chinese Yuan (CNY)",  // 27
    "Colombian Peso (COP)",  // 28
    "Comoros Franc (KMF)",  // 29
    "Costa Rica Colon (CRC)",  // 30
    "Croatian Kuna (HRK)",  // 31
    "Cuban Peso (CUP)",  // 32
    "Cyprus Pound (CYP)",  // 33
    "Czech Koruna (CZK)",  // 34
    "Danish Krone (DKK)",  // 35
    "Dijibouti Franc (DJF)",  // 36
    "Dominican Peso (DOP)",  // 37
    "East Caribbean Dollar (XCD)",  // 38
    "Egyptian Pound (EGP)",  // 39
    "El Salvador Colon (SVC)",  // 40
    "Estonian Kroon (EEK)",  // 41
    "Ethiopian Birr (ETB)",  // 42
    "Euro (EUR)",  // 43
    "Falkland Islands Pound (FKP)",  // 44
    "Fiji Dollar (FJD)",  // 45
    "Gambian Dalasi (GMD)",  // 46
    "Ghanian Cedi (GHC)",  // 47
    "Gibraltar Pound (GIP)",  // 48
    "Gold Ounces (XAU)",  // 49
    "Guatemala Quetzal (GTQ)",  // 50
    "Guinea Franc (GNF)",  // 51
    "Guyana Dollar (GYD)",  // 52
    "Haiti Gourde (HTG)",  // 53
    "Honduras Lempira (HNL)",  // 54
    "Hong Kong Dollar (HKD)",  // 55
    "Hungarian Forint (HUF)",  // 56
    "Iceland Krona (ISK)",  // 57
    "Indian Rupee (INR)",  // 58
    "Indonesian Rupiah (IDR)",  // 59
    "Iraqi Dinar (IQD)",  // 60
    "Israeli Shekel (ILS)",  // 61
    "Jamaican Dollar (JMD)",  // 62
    "Japanese Yen (JPY)",  // 63
    "Jordanian Dinar (JOD)",  // 64
    "Kazakhstan Tenge (KZT)",  // 65
    "Kenyan Shilling (KES)",  // 66
    "Korean Won (KRW)",  // 67
    "Kuwaiti Dinar (KWD)",  // 68
    "Lao Kip (LAK)",  // 69
    "Latvian Lat (LVL)",  // 70
    "Lebanese Pound (LBP)",  // 71
    "Lesotho Loti (LSL)",  // 72
    "Liberian Dollar (LRD)",  // 73
    "Libyan Dinar (LYD)",  // 74
    "Lithuanian Litas (LTL)",  // 75
    "Macau Pataca (MOP)",  // 76
    "Macedonian Denar (MKD)",  // 77
    "Malagasy Franc (MGF)",  // 78
    "Malawi Kwacha (MWK)",  // 79
    "Malaysian Ringgit (MYR)",  // 80
    "Maldives Rufiyaa (MVR)",  // 81
    "Maltese Lira (MTL)",  // 82
    "Mauritania Ougulya (MRO)",  // 83
    "Mauritius Rupee (MUR)",  // 84
    "Mexican Peso (MXN)",  // 85
    "Moldovan Leu (MDL)",  // 86
    "Mongolian Tugrik (MNT)",  // 87
    "Moroccan Dirham (MAD)",  // 88
    "Mozambique Metical (MZM)",  // 89
    "Myanmar Kyat (MMK)",  // 90
    "Namibian Dollar (NAD)",  // 91
    "Nepalese Rupee (NPR)",  // 92
    "Neth Antilles Guilder (ANG)",  // 93
    "New Zealand Dollar (NZD)",  // 94
    "Nicaragua Cordoba (NIO)",  // 95
    "Nigerian Naira (NGN)",  // 96
    "North Korean Won (KPW)",  // 97
    "Norwegian Krone (NOK)",  // 98
    "Omani Rial (OMR)",  // 99
    "Pacific Franc (XPF)",  // 100
    "Pakistani Rupee (PKR)",  // 101
    "Palladium Ounces (XPD)",  // 102
    "Panama Balboa (PAB)",  // 103
    "Papua New Guinea Kina (PGK)",  // 104
    "Paraguayan Guarani (PYG)",  // 105
    "Peruvian Nuevo Sol (PEN)",  // 106
    "Philippine Peso (PHP)",  // 107
    "Platinum Ounces (XPT)",  // 108
    "Polish Zloty (PLN)",  // 109
    "Qatar Rial (QAR)",  // 110
    "Romanian Leu (ROL)",  // 111
    "Russian Rouble (RUB)",  // 112
    "Samoa Tala (WST)",  // 113
    "Sao Tome Dobra (STD)",  // 114
    "Saudi Arabian Riyal (SAR)",  // 115
    "Seychelles Rupee (SCR)",  // 116
    "Sierra Leone Leone (SLL)",  // 117
    "Silver Ounces (XAG)",  // 118
    "Singapore Dollar (SGD)",  // 119
    "Slovak Koruna (SKK)",  // 120
    "Slovenian Tolar (SIT)",  // 121
    "Solomon Islands Dollar (SBD)",  // 122
    "Somali Shilling (SOS)",  // 123
    "South African Rand (ZAR)",  // 124
    "Sri Lanka Rupee (LKR)",  // 125
    "St Helena Pound (SHP)",  // 126
    "Sudanese Dinar (SDD)",  // 127
    "Surinam Guilder (SRG)",  // 128
    "Swaziland Lilageni (SZL)",  // 129
    "Swedish Krona (SEK)",  // 130
    "Swiss Franc (CHF)",  // 131
    "Syrian Pound (SYP)",  // 132
    "Taiwan Dollar (TWD)",  // 133
    "Tanzanian Shilling (TZS)",  // 134
    "Thai Baht (THB)",  // 135
    "Tonga Pa'anga (TOP)",  // 136
    "Trinidad & Tobago Dollar (TTD)",  // 137
    "Tunisian Dinar (TND)",  // 138
    "Turkish Lira (TRY)",  // 139
    "U.S. Dollar (USD)",  // 140
    "UAE Dirham (AED)",  // 141
    "Ugandan Shilling (UGX)",  // 142
    "Ukraine Hryvnia (UAH)",  // 143
    "Uruguayan New Peso (UYU)",  // 144
    "Vanuatu Vatu (VUV)",  // 145
    "Venezuelan Bolivar (VEB)",  // 146
    "Vietnam Dong (VND)",  // 147
    "Yemen Riyal (YER)",  // 148
    "Yugoslav Dinar (YUM)",  // 149
    "Zambian Kwacha (ZMK)",  // 150
    "Zimbabwe Dollar (ZWD)",  // 151
    "Belarus Ruble (BYR)",  // 152
    "Georgian Lari (GEL)",  // 153
    "Kyrgyz Som (SOM)",  // 154
    "Bulgarian Lev (BGN)",  // 155
    "Bosnian Convertibile Mark (BAM)",  // 156
    "Uzbekistan Sum (UZS)",  // 157
    "Armenian Dram (AMD)",  // 158
    "Old Turkish Lira (TRL)",  // 159
    "Azerbaijan Old Manat (AZM)",  // 160
    "Romanian Leu (RON)",  // 161
    "Iranian Rial (IRR)",  // 162
    "Serbian Dinar (until 2006) (CSD)",  // 163
    "Belgium Francs (BEF)",  // 164
    "Surinamese Dollar (SRD)",  // 165
    "Second Sudanese Pound (SDG)",  // 166
    "Angolan Kwanza (AOA)",  // 167
    "Azerbaijan New Manat (AZN)",  // 168
    "Austrian Schilling (ATS)",  // 169
    "Dutch Guilder (NLG)",  // 170
    "Finnish Markka (FIM)",  // 171
    "French Franc (FRF)",  // 172
    "German Mark (DEM)",  // 173
    "Irish Pound (IEP)",  // 174
    "Italian Lira (ITL)",  // 175
    "Luxembourg Franc (LUF)",  // 176
    "Portuguese Escudo (PTE)",  // 177
    "Spanish Peseta (ESP)",  // 178
    "Greek Drachma (GRD)",  // 179
    "Unidad de Fomento (UF)",  // 180
    "Cuban Convertible Peso (CUC)",  // 181
    "Serbian Dinar (RSD)",  // 182
    "Belarus Ruble - NEW (BYN)",  // 183
};

// The code is the text inside the last pair of parentheses.
constexpr std::string_view codeOf(std::string_view name) {
  const std::size_t open = name.rfind('(');
  return name.substr(open + 1, name.size() - open - 2);
}

constexpr std::array<BrackelCurrency, kNames.size()> makeTable() {
  std::array<BrackelCurrency, kNames.size()> table{};
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    table[i] = {static_cast<int>(i + 1), codeOf(kNames[i]), kNames[i]};
  }
  return table;
}

constexpr std::array<BrackelCurrency, kNames.size()> kTable = makeTable();

}  // namespace

std::span<const BrackelCurrency> brackelCurrencies() { return kTable; }

const BrackelCurrency* brackelCurrency(qint64 id) {
  if (id < 1 || id > static_cast<qint64>(kTable.size())) return nullptr;
  return &kTable[static_cast<std::size_t>(id - 1)];
}

bool isStableBrackelCurrencyId(qint64 id) { return (id >= 2 && id <= 138) || (id >= 140 && id <= 144); }

}  // namespace pv
