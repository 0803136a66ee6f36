#include "ui/accounts/list/account_list_stops.h"

#include <QByteArray>

#include <algorithm>

namespace pv {

namespace {

const QString kAllStopsKey = QStringLiteral("all");

}  // namespace

QString headerStopId(const QString& sectionKey) { return QStringLiteral("h:") + sectionKey; }
QString rowStopId(qint64 accountId) { return QStringLiteral("r:") + QString::number(accountId); }

std::vector<AccountListStop> accountListStops(const std::vector<AccountSection>& sections,
                                              const std::set<QString>& collapsed) {
  std::vector<AccountListStop> stops;
  for (int i = 0; i < static_cast<int>(sections.size()); ++i) {
    const AccountSection& section = sections[static_cast<std::size_t>(i)];
    const bool all = section.key == kAllStopsKey;
    if (!all) stops.push_back({headerStopId(section.key), i, std::nullopt});
    if (!all && collapsed.contains(section.key)) continue;
    for (const Account& account : section.shown) stops.push_back({rowStopId(account.id), i, account.id});
  }
  return stops;
}

ListKeyOutcome listKeyOutcome(const std::vector<AccountListStop>& stops, const std::vector<AccountSection>& sections,
                              const std::set<QString>& collapsed, const std::optional<QString>& cursor, ListKey key) {
  ListKeyOutcome outcome;
  if (stops.empty() || key == ListKey::other) return outcome;
  const auto at = cursor.has_value()
                      ? std::find_if(stops.begin(), stops.end(), [&](const AccountListStop& s) { return s.id == *cursor; })
                      : stops.end();
  const bool onStop = at != stops.end();
  if (key == ListKey::down || key == ListKey::up) {
    outcome.handled = true;
    if (!onStop) {
      outcome.cursor = stops.front().id;
    } else if (key == ListKey::down) {
      outcome.cursor = (at + 1 != stops.end() ? at + 1 : at)->id;
    } else {
      outcome.cursor = (at != stops.begin() ? at - 1 : at)->id;
    }
    return outcome;
  }
  if (!onStop) return outcome;
  const AccountSection& section = sections[static_cast<std::size_t>(at->section)];
  outcome.cursor = at->id;
  if (key == ListKey::enter) {
    outcome.handled = true;
    if (at->accountId.has_value()) {
      outcome.openAccount = at->accountId;
    } else {
      outcome.section = section.key;
      outcome.collapse = !collapsed.contains(section.key);
    }
    return outcome;
  }
  // Left and Right fold only titled sections.
  if (section.key == kAllStopsKey) return outcome;
  outcome.handled = true;
  outcome.section = section.key;
  outcome.collapse = key == ListKey::left;
  if (key == ListKey::left) outcome.cursor = headerStopId(section.key);
  return outcome;
}

bool dropZoneExists(DropZone::Kind kind, bool movesAccounts, bool movesGroups) {
  return kind == DropZone::Kind::header ? movesAccounts || movesGroups : movesAccounts;
}

bool dropAccepted(const AccountListDrag& drag, const DropZone& zone, bool movesAccounts, bool movesGroups) {
  if (!dropZoneExists(zone.kind, movesAccounts, movesGroups)) return false;
  if (drag.kind == AccountListDrag::Kind::account) {
    return movesAccounts && !(zone.kind == DropZone::Kind::row && zone.rowAccountId == drag.id);
  }
  return movesGroups && zone.kind == DropZone::Kind::header && zone.sectionGroupId != drag.id;
}

QByteArray encodeAccountListDrag(const AccountListDrag& drag) {
  return (drag.kind == AccountListDrag::Kind::account ? QByteArrayLiteral("account:") : QByteArrayLiteral("group:")) +
         QByteArray::number(drag.id);
}

std::optional<AccountListDrag> decodeAccountListDrag(const QByteArray& bytes) {
  const qsizetype colon = bytes.indexOf(':');
  if (colon < 0) return std::nullopt;
  const QByteArray kind = bytes.left(colon);
  bool ok = false;
  const qint64 id = bytes.mid(colon + 1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  if (kind == "account") return AccountListDrag{AccountListDrag::Kind::account, id};
  if (kind == "group") return AccountListDrag{AccountListDrag::Kind::group, id};
  return std::nullopt;
}

}  // namespace pv
