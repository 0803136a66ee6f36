#include "split/cloud/loftdesk_split_claim.h"

#include <QUrl>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <string_view>
#include <utility>

#include "core/json_text.h"

namespace pv {
namespace {

constexpr const char* kOwnScheme = "pennyvane-loftdesk";

}  // namespace

QString messageIn(LoftdeskSplitClaimProblem problem) {
  switch (problem) {
    case LoftdeskSplitClaimProblem::unreachable:
      return QStringLiteral("Could not reach the server — check your connection and try again.");
    case LoftdeskSplitClaimProblem::notAdded:
      return QStringLiteral("Could not add this split to your account.");
    case LoftdeskSplitClaimProblem::expired:
      return QStringLiteral("This split invite has expired or was already used.");
    case LoftdeskSplitClaimProblem::alreadyClaimed:
      return QStringLiteral("This split was already claimed by another account.");
  }
  return {};
}

QString toString(LoftdeskSplitClaimProblem problem) {
  switch (problem) {
    case LoftdeskSplitClaimProblem::unreachable:
      return QStringLiteral("LoftdeskSplitClaimProblem.unreachable");
    case LoftdeskSplitClaimProblem::notAdded:
      return QStringLiteral("LoftdeskSplitClaimProblem.notAdded");
    case LoftdeskSplitClaimProblem::expired:
      return QStringLiteral("LoftdeskSplitClaimProblem.expired");
    case LoftdeskSplitClaimProblem::alreadyClaimed:
      return QStringLiteral("LoftdeskSplitClaimProblem.alreadyClaimed");
  }
  return {};
}

LoftdeskSplitClaimOutcome LoftdeskSplitClaimOutcome::success(QString groupId, QString groupName) {
  return {std::move(groupId), std::move(groupName), std::nullopt};
}

LoftdeskSplitClaimOutcome LoftdeskSplitClaimOutcome::refusal(LoftdeskSplitClaimProblem problem) {
  return {QString(), QString(), problem};
}

QString messageIn(const LoftdeskSplitClaimOutcome& outcome) {
  if (outcome.problem) return messageIn(*outcome.problem);
  return QLatin1Char('"') + outcome.groupName + QStringLiteral("\" was added to your account.");
}

LoftdeskSplitClaimException::LoftdeskSplitClaimException(LoftdeskSplitClaimProblem problem)
    : Error(QStringLiteral("LoftdeskSplitClaimException: %1").arg(messageIn(problem)).toStdString()), problem_(problem) {}

bool SplitClaimWire::isClaimToken(const QString& text) { return text.startsWith(QLatin1String(kTokenPrefix)); }

std::optional<QString> SplitClaimWire::claimTokenOf(const QUrl& link) {
  if (!link.isValid() || link.scheme() != QLatin1String(kOwnScheme) || !link.hasQuery()) return std::nullopt;
  const QUrlQuery query(link);
  const QString key = QStringLiteral("claimToken");
  if (!query.hasQueryItem(key)) return std::nullopt;
  // "+" stands for a space in a query; the decoded text is the token.
  QString token = query.queryItemValue(key, QUrl::FullyDecoded);
  if (!isClaimToken(token)) return std::nullopt;
  return token;
}

QByteArray SplitClaimWire::requestBody(const QString& token, const QString& displayName) {
  OrderedJson body{{"token", token.toStdString()}};
  const QString name = displayName.trimmed();
  if (!name.isEmpty()) body["displayName"] = name.toStdString();
  return QByteArray::fromStdString(dumpJson(body, -1, JsonBadUtf8::Replace));
}

std::optional<LoftdeskSplitClaimOutcome> SplitClaimWire::readAnswer(int status, const QByteArray& body) {
  if (status == 401 || status >= 500) return std::nullopt;
  if (status == 404 || status == 410) return LoftdeskSplitClaimOutcome::refusal(LoftdeskSplitClaimProblem::expired);
  if (status == 409) return LoftdeskSplitClaimOutcome::refusal(LoftdeskSplitClaimProblem::alreadyClaimed);
  const LoftdeskSplitClaimOutcome notAdded = LoftdeskSplitClaimOutcome::refusal(LoftdeskSplitClaimProblem::notAdded);
  if (status != 200 || body.size() > kAnswerLimit) return notAdded;
  const OrderedJson json = parseOrderedJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
  if (!json.is_object()) return notAdded;
  const auto groupId = json.find("groupId");
  if (groupId == json.end() || !groupId->is_string() || groupId->get_ref<const std::string&>().empty()) return notAdded;
  if (!json.contains("memberId")) return notAdded;
  const auto groupName = json.find("groupName");
  const QString name = groupName != json.end() && groupName->is_string() &&
                                   !groupName->get_ref<const std::string&>().empty()
                           ? QString::fromStdString(groupName->get<std::string>())
                           : QStringLiteral("Shared split");
  return LoftdeskSplitClaimOutcome::success(QString::fromStdString(groupId->get<std::string>()), name);
}

}  // namespace pv
