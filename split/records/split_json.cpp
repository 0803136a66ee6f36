// The stored form, one JSON object per record (keys in this order; "?" marks
// a key written only when it holds something, and read as empty or none when
// absent):
//
//   expense    {uid, currency, minorUnitDigits, total, payments[], participantIds[],
//               method, weights?, percentages?, exactShares?, items?[], adjustments?[],
//               description?, occurredAt?, deletedAt?, sourceReceiptUid?}
//   payment    {memberId, amount}
//   item       {uid, amount, description?, assignedMemberIds?[]}
//   adjustment {kind, amount, allocation, specificMemberIds?[]}
//   settlement {uid, fromMemberId, toMemberId, currency, amount, note?, deletedAt?}
//   person     {uid, name, linkedMemberId?, sourceGroupId?}
//   group link {groupId, expenseUid}
//
// Amounts are decimal text, moments ISO-8601 text (split_moment_text.h),
// enumerations their value names, member maps objects of decimal text.
// Unknown method names read as "equal", adjustment kinds as "fee" and
// allocations as "proportional"; an absent minorUnitDigits as 2.
#include "split/records/split_json.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "split/records/split_moment_text.h"

namespace pv {

namespace {

using Json = OrderedJson;

QString text(const std::string& value) { return QString::fromStdString(value); }
std::string utf8(const QString& value) { return value.toStdString(); }

[[noreturn]] void refuse(const std::string& key, const std::string& rule) { throw SplitRecordError(key, rule); }

void requireObject(const Json& json, const std::string& what) {
  if (!json.is_object()) refuse(what, "must be a JSON object");
}

// The value of a present, non-null key, or null.
const Json* member(const Json& json, const char* key) {
  const auto found = json.find(key);
  if (found == json.end() || found->is_null()) return nullptr;
  return &*found;
}

QString requiredString(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (value == nullptr) refuse(key, "is required");
  if (!value->is_string()) refuse(key, "must be a string");
  return text(value->get<std::string>());
}

std::optional<QString> optionalString(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) refuse(key, "must be a string");
  return text(value->get<std::string>());
}

Decimal amountOf(const Json& value, const std::string& key) {
  if (!value.is_string()) refuse(key, "must be decimal text");
  const std::optional<Decimal> amount = SplitJson::parseAmountText(text(value.get<std::string>()));
  if (!amount) refuse(key, "must be a decimal number");
  return *amount;
}

Decimal requiredAmount(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (value == nullptr) refuse(key, "is required");
  return amountOf(*value, key);
}

std::optional<SplitMoment> optionalMoment(const Json& json, const char* key) {
  const std::optional<QString> value = optionalString(json, key);
  if (!value) return std::nullopt;
  const std::optional<SplitMoment> moment = parseSplitMoment(*value);
  if (!moment) refuse(key, "must be an ISO-8601 date or date-time");
  return moment;
}

QStringList memberIds(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (value == nullptr) return {};
  if (!value->is_array()) refuse(key, "must be an array of member ids");
  QStringList ids;
  for (const Json& id : *value) {
    if (!id.is_string()) refuse(key, "must be an array of member ids");
    ids.append(text(id.get<std::string>()));
  }
  return ids;
}

InsertionOrderedMap<Decimal> amountMap(const Json& json, const char* key) {
  const Json* value = member(json, key);
  if (value == nullptr) return {};
  if (!value->is_object()) refuse(key, "must be an object of decimal text");
  InsertionOrderedMap<Decimal> map;
  for (const auto& [id, amount] : value->items()) map.set(text(id), amountOf(amount, key));
  return map;
}

template <class Each>
void eachObject(const Json& json, const char* key, Each each) {
  const Json* value = member(json, key);
  if (value == nullptr) return;
  if (!value->is_array()) refuse(key, "must be an array");
  for (const Json& entry : *value) {
    requireObject(entry, key);
    each(entry);
  }
}

template <class E>
E enumOf(const Json& json, const char* key, std::initializer_list<E> values, E fallback) {
  const Json* value = member(json, key);
  if (value == nullptr || !value->is_string()) return fallback;
  const QString name = text(value->get<std::string>());
  for (const E candidate : values) {
    if (nameOf(candidate) == name) return candidate;
  }
  return fallback;
}

int minorUnitDigitsOf(const Json& json) {
  const Json* value = member(json, "minorUnitDigits");
  if (value == nullptr) return 2;
  if (value->is_number_integer()) {
    // Signed and unsigned alike: beyond an int it is no digit count.
    if (value->is_number_unsigned()) {
      const auto digits = value->get<std::uint64_t>();
      if (digits <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(digits);
    } else {
      const auto digits = value->get<std::int64_t>();
      if (digits >= std::numeric_limits<int>::min() && digits <= std::numeric_limits<int>::max()) {
        return static_cast<int>(digits);
      }
    }
    refuse("minorUnitDigits", "must fit an integer");
  }
  if (value->is_number_float()) {
    const double cut = std::trunc(value->get<double>());
    if (std::isfinite(cut) && cut >= std::numeric_limits<int>::min() && cut <= std::numeric_limits<int>::max()) {
      return static_cast<int>(cut);
    }
    refuse("minorUnitDigits", "must fit an integer");
  }
  refuse("minorUnitDigits", "must be a number");
}

Json idArray(const QStringList& ids) {
  Json array = Json::array();
  for (const QString& id : ids) array.push_back(utf8(id));
  return array;
}

Json amountObject(const InsertionOrderedMap<Decimal>& map) {
  Json object = Json::object();
  for (const auto& [id, amount] : map) object[utf8(id)] = utf8(SplitJson::amountText(amount));
  return object;
}

void putMoment(Json& json, const char* key, const std::optional<SplitMoment>& moment) {
  if (moment) json[key] = utf8(splitMomentText(*moment));
}

void putString(Json& json, const char* key, const std::optional<QString>& value) {
  if (value) json[key] = utf8(*value);
}

}  // namespace

QString SplitJson::amountText(const Decimal& amount) { return amount.toString(); }

std::optional<Decimal> SplitJson::parseAmountText(const QString& text) {
  // Stricter than Decimal's own grammar: digits on both sides of a point.
  static const QRegularExpression form(QStringLiteral(R"(^[+-]?[0-9]+(\.[0-9]+)?([eE][+-]?[0-9]+)?$)"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  return Decimal::parse(QStringView(text));
}

Json SplitJson::expenseToJson(const SplitExpense& expense) {
  Json json = Json::object();
  json["uid"] = utf8(expense.uid);
  json["currency"] = utf8(expense.currency);
  json["minorUnitDigits"] = expense.minorUnitDigits;
  json["total"] = utf8(amountText(expense.total));
  Json payments = Json::array();
  for (const Payment& payment : expense.payments) {
    Json entry = Json::object();
    entry["memberId"] = utf8(payment.memberId);
    entry["amount"] = utf8(amountText(payment.amount));
    payments.push_back(std::move(entry));
  }
  json["payments"] = std::move(payments);
  json["participantIds"] = idArray(expense.participantIds);
  json["method"] = utf8(nameOf(expense.method));
  if (!expense.weights.empty()) json["weights"] = amountObject(expense.weights);
  if (!expense.percentages.empty()) json["percentages"] = amountObject(expense.percentages);
  if (!expense.exactShares.empty()) json["exactShares"] = amountObject(expense.exactShares);
  if (!expense.items.empty()) {
    Json items = Json::array();
    for (const ExpenseItem& item : expense.items) {
      Json entry = Json::object();
      entry["uid"] = utf8(item.uid);
      entry["amount"] = utf8(amountText(item.amount));
      putString(entry, "description", item.description);
      if (!item.assignedMemberIds.isEmpty()) entry["assignedMemberIds"] = idArray(item.assignedMemberIds);
      items.push_back(std::move(entry));
    }
    json["items"] = std::move(items);
  }
  if (!expense.adjustments.empty()) {
    Json adjustments = Json::array();
    for (const Adjustment& adjustment : expense.adjustments) {
      Json entry = Json::object();
      entry["kind"] = utf8(nameOf(adjustment.kind));
      entry["amount"] = utf8(amountText(adjustment.amount));
      entry["allocation"] = utf8(nameOf(adjustment.allocation));
      if (!adjustment.specificMemberIds.isEmpty()) entry["specificMemberIds"] = idArray(adjustment.specificMemberIds);
      adjustments.push_back(std::move(entry));
    }
    json["adjustments"] = std::move(adjustments);
  }
  putString(json, "description", expense.description);
  putMoment(json, "occurredAt", expense.occurredAt);
  putMoment(json, "deletedAt", expense.deletedAt);
  putString(json, "sourceReceiptUid", expense.sourceReceiptUid);
  return json;
}

SplitExpense SplitJson::expenseFromJson(const Json& json) {
  requireObject(json, "expense");
  SplitExpense expense;
  expense.uid = requiredString(json, "uid");
  expense.currency = requiredString(json, "currency");
  expense.minorUnitDigits = minorUnitDigitsOf(json);
  expense.total = requiredAmount(json, "total");
  eachObject(json, "payments", [&](const Json& entry) {
    expense.payments.push_back({requiredString(entry, "memberId"), requiredAmount(entry, "amount")});
  });
  expense.participantIds = memberIds(json, "participantIds");
  expense.method = enumOf(json, "method",
                          {SplitMethod::equal, SplitMethod::weights, SplitMethod::percentage, SplitMethod::exact,
                           SplitMethod::items},
                          SplitMethod::equal);
  expense.weights = amountMap(json, "weights");
  expense.percentages = amountMap(json, "percentages");
  expense.exactShares = amountMap(json, "exactShares");
  eachObject(json, "items", [&](const Json& entry) {
    expense.items.push_back({.uid = requiredString(entry, "uid"),
                             .amount = requiredAmount(entry, "amount"),
                             .description = optionalString(entry, "description"),
                             .assignedMemberIds = memberIds(entry, "assignedMemberIds")});
  });
  eachObject(json, "adjustments", [&](const Json& entry) {
    expense.adjustments.push_back(
        {.kind = enumOf(entry, "kind",
                        {AdjustmentKind::tax, AdjustmentKind::tip, AdjustmentKind::fee, AdjustmentKind::discount},
                        AdjustmentKind::fee),
         .amount = requiredAmount(entry, "amount"),
         .allocation = enumOf(entry, "allocation",
                              {AdjustmentAllocation::proportional, AdjustmentAllocation::equal,
                               AdjustmentAllocation::specificMembers, AdjustmentAllocation::payerAbsorbs},
                              AdjustmentAllocation::proportional),
         .specificMemberIds = memberIds(entry, "specificMemberIds")});
  });
  expense.description = optionalString(json, "description");
  expense.occurredAt = optionalMoment(json, "occurredAt");
  expense.deletedAt = optionalMoment(json, "deletedAt");
  expense.sourceReceiptUid = optionalString(json, "sourceReceiptUid");
  return expense;
}

Json SplitJson::settlementToJson(const Settlement& settlement) {
  Json json = Json::object();
  json["uid"] = utf8(settlement.uid);
  json["fromMemberId"] = utf8(settlement.fromMemberId);
  json["toMemberId"] = utf8(settlement.toMemberId);
  json["currency"] = utf8(settlement.currency);
  json["amount"] = utf8(amountText(settlement.amount));
  putString(json, "note", settlement.note);
  putMoment(json, "deletedAt", settlement.deletedAt);
  return json;
}

Settlement SplitJson::settlementFromJson(const Json& json) {
  requireObject(json, "settlement");
  Settlement settlement;
  settlement.uid = requiredString(json, "uid");
  settlement.fromMemberId = requiredString(json, "fromMemberId");
  settlement.toMemberId = requiredString(json, "toMemberId");
  settlement.currency = requiredString(json, "currency");
  settlement.amount = requiredAmount(json, "amount");
  settlement.note = optionalString(json, "note");
  settlement.deletedAt = optionalMoment(json, "deletedAt");
  return settlement;
}

Json SplitJson::personToJson(const SplitPerson& person) {
  Json json = Json::object();
  json["uid"] = utf8(person.uid);
  json["name"] = utf8(person.name);
  putString(json, "linkedMemberId", person.linkedMemberId);
  putString(json, "sourceGroupId", person.sourceGroupId);
  return json;
}

SplitPerson SplitJson::personFromJson(const QString& uid, std::optional<SplitMoment> deletedAt, const Json& json) {
  requireObject(json, "person");
  return {.uid = uid,
          .name = optionalString(json, "name").value_or(QStringLiteral("?")),
          .deletedAt = deletedAt,
          .linkedMemberId = optionalString(json, "linkedMemberId"),
          .sourceGroupId = optionalString(json, "sourceGroupId")};
}

Json SplitJson::groupLinkToJson(const SplitGroupLink& link) {
  Json json = Json::object();
  json["groupId"] = utf8(link.groupId);
  json["expenseUid"] = utf8(link.expenseUid);
  return json;
}

std::optional<SplitGroupLink> SplitJson::groupLinkFromJson(const Json& json) {
  requireObject(json, "group_meta");
  const Json* groupId = member(json, "groupId");
  const Json* expenseUid = member(json, "expenseUid");
  if (groupId == nullptr || expenseUid == nullptr || !groupId->is_string() || !expenseUid->is_string()) {
    return std::nullopt;
  }
  SplitGroupLink link{text(groupId->get<std::string>()), text(expenseUid->get<std::string>())};
  if (link.groupId.isEmpty() || link.expenseUid.isEmpty()) return std::nullopt;
  return link;
}

}  // namespace pv
