#include "database/access/register/register_sort.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace pv {

namespace {

int stateRank(TransactionState state) {
  switch (state) {
    case TransactionState::reconciled:
      return 0;
    case TransactionState::cleared:
      return 1;
    case TransactionState::imported:
      return 2;
    case TransactionState::uncleared:
      return 3;
  }
  return 3;
}

template <class T>
int threeWay(const T& a, const T& b) {
  if (a < b) return -1;
  return b < a ? 1 : 0;
}

// Dense ranks of the rows' keys: equal keys share a rank and ranks rise
// with the keys. Each distinct value is keyed and compared once, so a payee
// on a thousand lines is lowered once and the final sort compares integers.
template <class Value, class KeyOf, class Compare>
std::vector<std::uint32_t> sortRanks(const std::vector<RegisterRow>& rows, Value value, KeyOf keyOf, Compare compare) {
  using V = std::decay_t<std::invoke_result_t<Value, const RegisterRow&>>;
  using K = std::decay_t<std::invoke_result_t<KeyOf, const V&>>;
  QHash<V, std::uint32_t> slotOfValue;
  std::vector<const V*> values;  // by slot
  std::vector<std::uint32_t> ranks(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const V& v = value(rows[i]);
    auto found = slotOfValue.constFind(v);
    if (found == slotOfValue.constEnd()) {
      found = slotOfValue.insert(v, static_cast<std::uint32_t>(values.size()));
      values.push_back(&v);
    }
    ranks[i] = *found;
  }
  std::vector<K> keys;
  keys.reserve(values.size());
  for (const V* v : values) keys.push_back(keyOf(*v));
  std::vector<std::uint32_t> bySlot(keys.size());
  std::iota(bySlot.begin(), bySlot.end(), std::uint32_t{0});
  std::sort(bySlot.begin(), bySlot.end(),
            [&](std::uint32_t a, std::uint32_t b) { return compare(keys[a], keys[b]) < 0; });
  std::vector<std::uint32_t> rankOfSlot(keys.size());
  std::uint32_t rank = 0;
  for (std::size_t k = 0; k < bySlot.size(); ++k) {
    if (k > 0 && compare(keys[bySlot[k - 1]], keys[bySlot[k]]) != 0) ++rank;
    rankOfSlot[bySlot[k]] = rank;
  }
  for (std::uint32_t& r : ranks) r = rankOfSlot[r];
  return ranks;
}

// The ranks of check numbers: each distinct text keyed once, then the whole
// numbers sorted as integers and merged with the rarer fractional ones, and
// the other texts sorted by value, so no comparison goes through a key.
std::vector<std::uint32_t> numberRanks(const std::vector<RegisterRow>& rows) {
  QHash<QString, std::uint32_t> slotOfText;
  std::vector<const QString*> texts;  // by slot
  std::vector<std::uint32_t> ranks(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto found = slotOfText.constFind(rows[i].number);
    if (found == slotOfText.constEnd()) {
      found = slotOfText.insert(rows[i].number, static_cast<std::uint32_t>(texts.size()));
      texts.push_back(&rows[i].number);
    }
    ranks[i] = *found;
  }
  std::vector<std::pair<std::int64_t, std::uint32_t>> wholes;
  std::vector<std::pair<Decimal, std::uint32_t>> fractions;
  std::vector<std::pair<QString, std::uint32_t>> others;
  std::vector<std::uint32_t> rankOfSlot(texts.size(), 0);  // empty ones rank 0
  for (std::uint32_t slot = 0; slot < texts.size(); ++slot) {
    RegisterNumberKey key = registerNumberKey(*texts[slot]);
    if (key.kind == 1) {
      if (const std::optional<std::int64_t> whole = key.value.isInteger() ? key.value.toInt64() : std::nullopt) {
        wholes.emplace_back(*whole, slot);
      } else {
        fractions.emplace_back(std::move(key.value), slot);
      }
    } else if (key.kind == 2) {
      others.emplace_back(std::move(key.text), slot);
    }
  }
  std::sort(wholes.begin(), wholes.end());
  std::sort(fractions.begin(), fractions.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::sort(others.begin(), others.end(), [](const auto& a, const auto& b) {
    return QString::compare(a.first, b.first, Qt::CaseSensitive) < 0;
  });
  std::uint32_t rank = 1;
  std::optional<Decimal> last;
  const auto place = [&](const Decimal& value, std::uint32_t slot) {
    if (last && *last != value) ++rank;
    last = value;
    rankOfSlot[slot] = rank;
  };
  std::size_t f = 0;
  for (const auto& [whole, slot] : wholes) {
    const Decimal value = Decimal::fromUnscaled(whole, 0);
    for (; f < fractions.size() && fractions[f].first < value; ++f) place(fractions[f].first, fractions[f].second);
    place(value, slot);
  }
  for (; f < fractions.size(); ++f) place(fractions[f].first, fractions[f].second);
  const QString* lastText = nullptr;
  ++rank;
  for (const auto& [text, slot] : others) {
    if (lastText != nullptr && *lastText != text) ++rank;
    lastText = &text;
    rankOfSlot[slot] = rank;
  }
  for (std::uint32_t& r : ranks) r = rankOfSlot[r];
  return ranks;
}

// Every line's rank under the field; all equal for the date and for a
// field outside the ten.
std::vector<std::uint32_t> sortRanks(const std::vector<RegisterRow>& rows, const QString& field) {
  const auto lowered = [](const QString& text) { return text.toLower(); };
  const auto compareTexts = [](const QString& a, const QString& b) {
    return threeWay(QString::compare(a, b, Qt::CaseSensitive), 0);
  };
  const auto sameAmount = [](const Decimal& amount) { return amount; };
  const auto compareAmounts = [](const Decimal& a, const Decimal& b) { return threeWay(a, b); };
  const auto payeeOf = [](const RegisterRow& row) -> const QString& { return row.payee; };
  const auto categoryOf = [](const RegisterRow& row) -> const QString& { return row.category; };
  const auto commentOf = [](const RegisterRow& row) -> const QString& { return row.comment; };
  const auto tagsOf = [](const RegisterRow& row) -> const QString& { return row.tagsText; };
  const auto withdrawalOf = [](const RegisterRow& row) -> const Decimal& { return row.withdrawal; };
  const auto depositOf = [](const RegisterRow& row) -> const Decimal& { return row.deposit; };
  const auto balanceOf = [](const RegisterRow& row) -> const Decimal& { return row.balance; };
  if (field == QLatin1String("payee")) return sortRanks(rows, payeeOf, lowered, compareTexts);
  if (field == QLatin1String("category")) return sortRanks(rows, categoryOf, lowered, compareTexts);
  if (field == QLatin1String("comment")) return sortRanks(rows, commentOf, lowered, compareTexts);
  if (field == QLatin1String("tags")) return sortRanks(rows, tagsOf, lowered, compareTexts);
  if (field == QLatin1String("num")) return numberRanks(rows);
  if (field == QLatin1String("withdrawal")) return sortRanks(rows, withdrawalOf, sameAmount, compareAmounts);
  if (field == QLatin1String("deposit")) return sortRanks(rows, depositOf, sameAmount, compareAmounts);
  if (field == QLatin1String("balance")) return sortRanks(rows, balanceOf, sameAmount, compareAmounts);
  std::vector<std::uint32_t> ranks(rows.size(), 0);
  if (field == QLatin1String("s")) {
    for (std::size_t i = 0; i < rows.size(); ++i) ranks[i] = static_cast<std::uint32_t>(stateRank(rows[i].state));
  }
  return ranks;
}

// What the order compares, side by side so that the sort stays in cache.
struct RegisterSortEntry {
  qint64 day;
  qint64 id;
  std::uint32_t rank;
  std::uint32_t index;
};

}  // namespace

RegisterNumberKey registerNumberKey(const QString& number) {
  RegisterNumberKey key;
  const QStringView t = QStringView(number).trimmed();
  if (t.isEmpty()) return key;
  // A number: [+-]?[0-9]{1,15}(\.[0-9]+)?
  const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
  const qsizetype n = t.size();
  qsizetype i = t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-') ? 1 : 0;
  const qsizetype wholeStart = i;
  std::int64_t whole = 0;
  while (i < n && digit(t[i])) whole = whole * 10 + (t[i++].unicode() - u'0');
  const qsizetype wholeDigits = i - wholeStart;
  bool isNumber = wholeDigits >= 1 && wholeDigits <= 15;
  const bool fraction = isNumber && i < n;
  if (fraction) {
    isNumber = t[i] == QLatin1Char('.') && i + 1 < n;
    for (++i; isNumber && i < n; ++i) isNumber = digit(t[i]);
  }
  if (isNumber && !fraction) {
    key.kind = 1;
    key.value = Decimal::fromUnscaled(t[0] == QLatin1Char('-') ? -whole : whole, 0);
    return key;
  }
  if (isNumber) {
    if (const std::optional<Decimal> value = Decimal::parse(t)) {
      key.kind = 1;
      key.value = *value;
      return key;
    }
  }
  key.kind = 2;
  key.text = t.toString().toLower();
  return key;
}

int compareNumberKeys(const RegisterNumberKey& a, const RegisterNumberKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == 1) return threeWay(a.value, b.value);
  return threeWay(QString::compare(a.text, b.text, Qt::CaseSensitive), 0);
}

std::vector<std::size_t> registerSortOrder(const std::vector<RegisterRow>& rows, const RegisterSort& sort) {
  const std::vector<std::uint32_t> ranks = sortRanks(rows, sort.field);
  std::vector<RegisterSortEntry> entries(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    entries[i] = {rows[i].date.toJulianDay(), rows[i].id, ranks[i], static_cast<std::uint32_t>(i)};
  }
  // Total: ids are unique, so no stable sort is needed, and descending is
  // the exact reverse.
  std::sort(entries.begin(), entries.end(), [](const RegisterSortEntry& a, const RegisterSortEntry& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.day != b.day) return a.day < b.day;
    return a.id < b.id;
  });
  std::vector<std::size_t> order(rows.size());
  const auto indexOf = [](const RegisterSortEntry& entry) -> std::size_t { return entry.index; };
  if (sort.ascending) {
    std::transform(entries.begin(), entries.end(), order.begin(), indexOf);
  } else {
    std::transform(entries.rbegin(), entries.rend(), order.begin(), indexOf);
  }
  return order;
}

RegisterLines sortRegisterRows(const RegisterRowList& rows, const RegisterSort& sort) {
  if (!rows || sort.isChronological()) return RegisterLines(rows);
  return {rows, std::make_shared<const std::vector<std::size_t>>(registerSortOrder(*rows, sort))};
}

}  // namespace pv
