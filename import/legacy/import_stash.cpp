#include "import/legacy/import_stash.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>
#include <string_view>

#include "import/legacy/legacy_document.h"

namespace pv {

namespace {

// The credential keys, lower-cased; the set is fixed.
constexpr std::array<std::string_view, 10> kCredentialKeys = {
    "userid",       "password",           "onlinelogin", "onlinepassword",  "finnhubapikey",
    "alphavantageapikey", "pvoguid",      "pvolastsynctime", "pvolastsynchint", "pvoflags",
};

constexpr std::size_t kLongestKey =
    std::max_element(kCredentialKeys.begin(), kCredentialKeys.end(),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

bool isCredentialKey(QStringView key) {
  const QString lower = key.toString().toLower();
  return std::any_of(kCredentialKeys.begin(), kCredentialKeys.end(), [&](std::string_view k) {
    return lower == QLatin1String(k.data(), static_cast<qsizetype>(k.size()));
  });
}

bool isCredentialKey(const std::string& key) {
  // Lower-casing can shrink a key's UTF-8 at most threefold (U+212A, the
  // Kelvin sign, becomes "k"), so a longer key is none; an ASCII key is
  // compared without the Unicode rule.
  if (key.size() > 3 * kLongestKey) return false;
  if (std::any_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return isCredentialKey(QString::fromStdString(key));
  }
  std::string lower = key;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(kCredentialKeys.begin(), kCredentialKeys.end(), lower) != kCredentialKeys.end();
}

bool isEmptyValue(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::null:
      return true;
    case OrderedJson::value_t::string:
      return value.get_ref<const std::string&>().empty();
    case OrderedJson::value_t::number_integer:
      return value.get<std::int64_t>() == 0;
    case OrderedJson::value_t::number_unsigned:
      return value.get<std::uint64_t>() == 0;
    case OrderedJson::value_t::number_float:
      return value.get<double>() == 0.0;
    case OrderedJson::value_t::boolean:
      return !value.get<bool>();
    case OrderedJson::value_t::array:
    case OrderedJson::value_t::object:
      return value.empty();
    default:
      return false;
  }
}

OrderedJson blankOf(const OrderedJson& value) {
  switch (value.type()) {
    case OrderedJson::value_t::string:
      return "";
    case OrderedJson::value_t::number_integer:
    case OrderedJson::value_t::number_unsigned:
    case OrderedJson::value_t::number_float:
      return 0;
    case OrderedJson::value_t::boolean:
      return false;
    case OrderedJson::value_t::array:
      return OrderedJson::array();
    case OrderedJson::value_t::object:
      return OrderedJson::object();
    default:
      return nullptr;
  }
}

QString textOf(const OrderedJson& value) {
  return QString::fromStdString(dumpJson(value, -1, JsonBadUtf8::Replace));
}

bool isJsonSpace(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

}  // namespace

OrderedJson blankCredentialValues(const OrderedJson& value) {
  if (value.is_object()) {
    OrderedJson out = OrderedJson::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const bool secret = isCredentialKey(it.key()) && !isEmptyValue(it.value());
      out[it.key()] = secret ? blankOf(it.value()) : blankCredentialValues(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    OrderedJson out = OrderedJson::array();
    for (const OrderedJson& element : value) out.push_back(blankCredentialValues(element));
    return out;
  }
  return value;
}

bool holdsCredentialValue(const OrderedJson& value) {
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (isCredentialKey(it.key()) && !isEmptyValue(it.value())) return true;
      if (holdsCredentialValue(it.value())) return true;
    }
    return false;
  }
  if (value.is_array()) {
    return std::any_of(value.begin(), value.end(), [](const OrderedJson& e) { return holdsCredentialValue(e); });
  }
  return false;
}

bool textHasCredentialKey(QStringView text) {
  // The matches of "((?:[^"\\]|\\.)*)"\s*: found by hand, because a regular
  // expression engine may give up on a long text (its match limits) and so
  // miss a key. A failed attempt from a quote also fails from every quote up
  // to the closing one it found (those are escaped, and the text after each
  // pairs its escapes alike), so the search resumes there: one pass.
  const qsizetype n = text.size();
  qsizetype start = text.indexOf(u'"');
  while (start >= 0) {
    qsizetype close = start + 1;
    bool escaped = false;
    while (close < n && text[close] != u'"') {
      if (text[close] == u'\\') {
        escaped = true;
        ++close;
      }
      ++close;
    }
    if (close >= n) return false;  // no quote from here on closes a key
    qsizetype after = close + 1;
    while (after < n && isJsonSpace(text[after])) ++after;
    if (after == n || text[after] != u':') {
      start = close;
      continue;
    }
    if (!escaped) {
      if (isCredentialKey(text.sliced(start + 1, close - start - 1))) return true;
    } else {
      // A key with escapes is read as the JSON string it is; one that does
      // not decode is skipped.
      const OrderedJson key = parseOrderedJson(text.sliced(start, close - start + 1).toString().toStdString());
      if (key.is_string() && isCredentialKey(key.get_ref<const std::string&>())) return true;
    }
    start = text.indexOf(u'"', after + 1);
  }
  return false;
}

QString legacyStashPayload(const LegacyDocument& document, const QString& rawText) {
  const OrderedJson& source = document.sourceMap();
  qsizetype i = 0;
  while (i < rawText.size() && rawText[i].isSpace()) ++i;
  const bool jsonText = i < rawText.size() && rawText[i] == u'{';
  if (jsonText && !holdsCredentialValue(source) && !textHasCredentialKey(rawText)) return rawText;
  // A map that another reader built is blanked too: whatever fields it
  // picks, a credential value never reaches the stash.
  return textOf(blankCredentialValues(source));
}

}  // namespace pv
