// Stored form of "register.sort.v1": a JSON object, compact, members in this
// order: {"field":<one of the ten fields>,"ascending":<boolean>}.
#include "database/access/register/register_sort.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <variant>

#include <nlohmann/json.hpp>

namespace pv {

namespace {

using Json = nlohmann::ordered_json;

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

// One key per line, of the kind the field compares by.
using Keys = std::variant<std::monostate, std::vector<QString>, std::vector<int>, std::vector<Decimal>,
                          std::vector<RegisterNumberKey>>;

Keys keysOf(const std::vector<RegisterRow>& rows, const QString& field) {
  const auto texts = [&rows](auto text) {
    std::vector<QString> keys;
    keys.reserve(rows.size());
    for (const RegisterRow& row : rows) keys.push_back(text(row).toLower());
    return keys;
  };
  const auto amounts = [&rows](auto amount) {
    std::vector<Decimal> keys;
    keys.reserve(rows.size());
    for (const RegisterRow& row : rows) keys.push_back(amount(row));
    return keys;
  };
  if (field == QLatin1String("payee")) return texts([](const RegisterRow& r) { return r.payee; });
  if (field == QLatin1String("category")) return texts([](const RegisterRow& r) { return r.category; });
  if (field == QLatin1String("comment")) return texts([](const RegisterRow& r) { return r.comment; });
  if (field == QLatin1String("tags")) return texts([](const RegisterRow& r) { return r.tagsText; });
  if (field == QLatin1String("withdrawal")) return amounts([](const RegisterRow& r) { return r.withdrawal; });
  if (field == QLatin1String("deposit")) return amounts([](const RegisterRow& r) { return r.deposit; });
  if (field == QLatin1String("balance")) return amounts([](const RegisterRow& r) { return r.balance; });
  if (field == QLatin1String("s")) {
    std::vector<int> keys;
    keys.reserve(rows.size());
    for (const RegisterRow& row : rows) keys.push_back(stateRank(row.state));
    return keys;
  }
  if (field == QLatin1String("num")) {
    std::vector<RegisterNumberKey> keys;
    keys.reserve(rows.size());
    for (const RegisterRow& row : rows) keys.push_back(registerNumberKey(row.number));
    return keys;
  }
  return std::monostate{};
}

int compareKeys(const Keys& keys, std::size_t a, std::size_t b) {
  return std::visit(
      [a, b](const auto& list) -> int {
        using List = std::decay_t<decltype(list)>;
        if constexpr (std::is_same_v<List, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<List, std::vector<QString>>) {
          return threeWay(QString::compare(list[a], list[b], Qt::CaseSensitive), 0);
        } else if constexpr (std::is_same_v<List, std::vector<RegisterNumberKey>>) {
          return compareNumberKeys(list[a], list[b]);
        } else {
          return threeWay(list[a], list[b]);
        }
      },
      keys);
}

}  // namespace

bool isRegisterSortField(const QString& field) {
  return std::any_of(kRegisterSortFields.begin(), kRegisterSortFields.end(),
                     [&field](const char* name) { return field == QLatin1String(name); });
}

QString RegisterSort::toString() const {
  return QStringLiteral("RegisterSort(%1, %2)")
      .arg(field, ascending ? QStringLiteral("ascending") : QStringLiteral("descending"));
}

QString RegisterSort::toJson() const {
  Json json = Json::object();
  json["field"] = field.toStdString();
  json["ascending"] = ascending;
  return QString::fromStdString(json.dump());
}

RegisterSort RegisterSort::fromJson(const std::optional<QString>& stored) {
  if (!stored || stored->isEmpty()) return {};
  const Json json = Json::parse(stored->toStdString(), nullptr, /*allow_exceptions=*/false);
  if (!json.is_object()) return {};
  const auto field = json.find("field");
  const auto ascending = json.find("ascending");
  if (field == json.end() || !field->is_string() || ascending == json.end() || !ascending->is_boolean()) return {};
  RegisterSort sort{QString::fromStdString(field->get<std::string>()), ascending->get<bool>()};
  return isRegisterSortField(sort.field) ? sort : RegisterSort{};
}

RegisterNumberKey registerNumberKey(const QString& number) {
  static const QRegularExpression kNumber(QStringLiteral("^[+-]?[0-9]{1,15}(\\.[0-9]+)?$"));
  RegisterNumberKey key;
  const QString t = number.trimmed();
  key.text = t.toLower();
  if (t.isEmpty()) return key;
  if (kNumber.match(t).hasMatch()) {
    if (const std::optional<Decimal> value = Decimal::parse(QStringView(t))) {
      key.kind = 1;
      key.value = *value;
      return key;
    }
  }
  key.kind = 2;
  return key;
}

int compareNumberKeys(const RegisterNumberKey& a, const RegisterNumberKey& b) {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  if (a.kind == 1) return threeWay(a.value, b.value);
  return threeWay(QString::compare(a.text, b.text, Qt::CaseSensitive), 0);
}

std::vector<std::size_t> registerSortOrder(const std::vector<RegisterRow>& rows, const RegisterSort& sort) {
  const Keys keys = sort.field == QLatin1String("date") ? Keys{} : keysOf(rows, sort.field);
  std::vector<std::size_t> order(rows.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Total: ids are unique, so no stable sort is needed.
  const auto before = [&](std::size_t a, std::size_t b) {
    if (const int byKey = compareKeys(keys, a, b); byKey != 0) return byKey < 0;
    if (rows[a].date != rows[b].date) return rows[a].date < rows[b].date;
    return rows[a].id < rows[b].id;
  };
  if (sort.ascending) {
    std::sort(order.begin(), order.end(), before);
  } else {
    std::sort(order.begin(), order.end(), [&before](std::size_t a, std::size_t b) { return before(b, a); });
  }
  return order;
}

RegisterRowList sortRegisterRows(const std::vector<RegisterRow>& rows, const RegisterSort& sort) {
  const std::vector<std::size_t> order = registerSortOrder(rows, sort);
  auto sorted = std::make_shared<std::vector<RegisterRow>>();
  sorted->reserve(rows.size());
  for (const std::size_t i : order) sorted->push_back(rows[i]);
  return sorted;
}

}  // namespace pv
