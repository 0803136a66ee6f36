#include "split/cloud/split_share_wire.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>

#include "split/records/split_json.h"

namespace pv {
namespace {

constexpr int kOk = 200;

FirestoreValue valueOfJson(const OrderedJson& json) {
  switch (json.type()) {
    case OrderedJson::value_t::object:
      return SplitShareWire::fieldsOfJson(json);
    case OrderedJson::value_t::array: {
      FirestoreList list;
      list.reserve(json.size());
      for (const OrderedJson& element : json) list.push_back(valueOfJson(element));
      return list;
    }
    case OrderedJson::value_t::string:
      return QString::fromStdString(json.get<std::string>());
    case OrderedJson::value_t::boolean:
      return json.get<bool>();
    case OrderedJson::value_t::number_integer:
      return static_cast<qint64>(json.get<std::int64_t>());
    case OrderedJson::value_t::number_unsigned:
      if (json.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
        return static_cast<qint64>(json.get<std::uint64_t>());
      }
      return json.get<double>();
    case OrderedJson::value_t::number_float:
      return json.get<double>();
    default:
      return {};
  }
}

}  // namespace

SplitShareWire::SplitShareWire(QString webAddress) : webAddress_(std::move(webAddress)) {
  while (webAddress_.endsWith(u'/')) webAddress_.chop(1);
}

QString SplitShareWire::groupPath(const QString& groupId) { return QStringLiteral("split_groups/") + groupId; }

QString SplitShareWire::memberPath(const QString& groupId, const QString& memberId) {
  return groupPath(groupId) + QStringLiteral("/members") + u'/' + memberId;
}

QString SplitShareWire::expensePath(const QString& groupId, const QString& expenseUid) {
  return groupPath(groupId) + QStringLiteral("/expenses") + u'/' + expenseUid;
}

FirestoreFields SplitShareWire::groupDoc(const QString& ownerUid, const QString& currency, const QString& name) {
  return {{QStringLiteral("name"), name}, {QStringLiteral("createdBy"), ownerUid}, {QStringLiteral("currency"), currency}};
}

FirestoreFields SplitShareWire::memberDoc(const QString& displayName) {
  return {{QStringLiteral("displayName"), displayName}, {QStringLiteral("reminderOptIn"), false}};
}

FirestoreFields SplitShareWire::shareSnapshotFields(const QString& currency, int minorUnitDigits,
                                                    const InsertionOrderedMap<Decimal>& snapshot) {
  FirestoreFields fields;
  if (!snapshot.empty()) {
    FirestoreFields members;
    for (const auto& [memberId, amount] : snapshot) members.set(memberId, SplitJson::amountText(amount));
    fields.set(QStringLiteral("shareSnapshot"), std::move(members));
  }
  fields.set(QStringLiteral("shareSnapshotCurrency"), currency);
  fields.set(QStringLiteral("shareSnapshotMinorUnitDigits"), minorUnitDigits);
  return fields;
}

FirestoreFields SplitShareWire::expenseDoc(const SplitExpense& expense) {
  return fieldsOfJson(SplitJson::expenseToJson(expense));
}

FirestoreFields SplitShareWire::fieldsOfJson(const OrderedJson& object) {
  FirestoreFields fields;
  if (!object.is_object()) return fields;
  for (const auto& [key, value] : object.items()) fields.set(QString::fromStdString(key), valueOfJson(value));
  return fields;
}

QByteArray SplitShareWire::inviteRequestBody(const QString& groupId, const QString& memberId,
                                             const QString& displayNameHint) {
  OrderedJson body{{"groupId", groupId.toStdString()}};
  if (!memberId.isEmpty()) body["memberId"] = memberId.toStdString();
  if (!displayNameHint.isEmpty()) body["displayNameHint"] = displayNameHint.toStdString();
  return QByteArray::fromStdString(dumpJson(body, -1, JsonBadUtf8::Replace));
}

SplitInviteAnswer SplitShareWire::readInviteAnswer(int status, const QByteArray& body) {
  switch (status) {
    case kOk:
      break;
    case 401:
      return LoftdeskSplitShareProblem::signIn;
    case 403:
      return LoftdeskSplitShareProblem::notMember;
    case 429:
      return LoftdeskSplitShareProblem::rateLimited;
    case 503:
      return LoftdeskSplitShareProblem::unavailable;
    default:
      return LoftdeskSplitShareProblem::inviteFailed;
  }
  if (body.size() > kAnswerLimit) return LoftdeskSplitShareProblem::noLink;
  const OrderedJson json = parseOrderedJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  if (!json.is_object()) return LoftdeskSplitShareProblem::noLink;
  const auto token = json.find("token");
  if (token == json.end() || !token->is_string() || token->get_ref<const std::string&>().empty()) {
    return LoftdeskSplitShareProblem::noLink;
  }
  return QString::fromStdString(token->get<std::string>());
}

QString SplitShareWire::queryComponent(const QString& text) {
  QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral(" "));
  encoded.replace(' ', '+');
  return QString::fromLatin1(encoded);
}

QString SplitShareWire::inviteUrl(const QString& token) const {
  return webAddress_ + QStringLiteral("/s?claimToken=") + queryComponent(token);
}

QString SplitShareWire::openInAppUrl(const QString& token) const {
  return webAddress_ + QStringLiteral("/open?claimToken=") + queryComponent(token);
}

}  // namespace pv
