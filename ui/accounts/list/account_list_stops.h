// The keyboard outline of the grouped accounts list: the stops its cursor
// moves over, what a key does there, and which drop zones take which drag.
// Pure; any thread.
#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>
#include <set>
#include <vector>

#include "ledger/accounts/accounts_ledger.h"

namespace pv {

// "h:" and the section key for a header; "r:" and the account id for a row.
struct AccountListStop {
  QString id{};
  int section = 0;                    // index into the sections
  std::optional<qint64> accountId{};  // rows only
  friend bool operator==(const AccountListStop&, const AccountListStop&) = default;
};

[[nodiscard]] QString headerStopId(const QString& sectionKey);
[[nodiscard]] QString rowStopId(qint64 accountId);

// Per section: its header unless the key is "all", then its shown
// accounts unless it is collapsed ("all" never is).
[[nodiscard]] std::vector<AccountListStop> accountListStops(const std::vector<AccountSection>& sections,
                                                            const std::set<QString>& collapsed);

enum class ListKey { down, up, enter, left, right, other };

struct ListKeyOutcome {
  bool handled = false;
  std::optional<QString> cursor{};       // the cursor after the key
  std::optional<qint64> openAccount{};   // Enter on a row
  std::optional<QString> section{};      // the section key to fold or unfold
  bool collapse = false;                 // with `section`: its new state
};

// What `key` does with the cursor on `cursor` (none, or a stop that went).
[[nodiscard]] ListKeyOutcome listKeyOutcome(const std::vector<AccountListStop>& stops,
                                            const std::vector<AccountSection>& sections,
                                            const std::set<QString>& collapsed, const std::optional<QString>& cursor,
                                            ListKey key);

// What is dragged: an account or a group, by id.
struct AccountListDrag {
  enum class Kind { account, group };
  Kind kind = Kind::account;
  qint64 id = 0;
};

struct DropZone {
  enum class Kind { header, row, total };
  Kind kind = Kind::header;
  std::optional<qint64> sectionGroupId{};  // the group of the zone's section, if any
  std::optional<qint64> rowAccountId{};    // the row's account
};

// Whether the list has the zone at all, given which moves it offers.
[[nodiscard]] bool dropZoneExists(DropZone::Kind kind, bool movesAccounts, bool movesGroups);
// Whether the zone takes the drag: an account anywhere but on its own row;
// a group only on headers, never its own.
[[nodiscard]] bool dropAccepted(const AccountListDrag& drag, const DropZone& zone, bool movesAccounts,
                                bool movesGroups);

// The private form of a drag on the clipboard of a drag and drop.
inline constexpr const char* kAccountListDragMime = "application/x-pennyvane-account-list-drag";
[[nodiscard]] QByteArray encodeAccountListDrag(const AccountListDrag& drag);
[[nodiscard]] std::optional<AccountListDrag> decodeAccountListDrag(const QByteArray& bytes);

}  // namespace pv
