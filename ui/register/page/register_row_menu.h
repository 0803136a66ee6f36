// The register's row menu of a transaction row: what it shows for the rows
// it was opened on, and the menu itself with its entries, each named for
// tests. A QAction has no mixed state: a tag that only some targets have is
// an unchecked entry with a partial-check icon (its data says "mixed").
// UI thread only, apart from the pure rules.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <span>
#include <vector>

#include "core/enums.h"
#include "database/tables/accounts_table.h"
#include "database/values/register/register_rows.h"

class QMenu;
class QWidget;

namespace pv {

enum class TagMark { unchecked, mixed, checked };

struct RegisterRowMenuTag {
  QString name{};
  TagMark mark = TagMark::unchecked;
};

struct RegisterMoveTarget {
  qint64 id = 0;
  QString name{};
  friend bool operator==(const RegisterMoveTarget&, const RegisterMoveTarget&) = default;
};

// What the menu shows, worked out when it opens.
struct RegisterRowMenuFacts {
  bool oneTarget = false;       // one id, and its row is in the register
  bool goToAccount = false;     // that row is a transfer with an account
  bool changeCategory = true;   // not one target, or its category is edited in place
  bool changePayee = true;
  bool canPaste = false;        // a clip is held
  std::vector<RegisterRowMenuTag> tags{};
  std::vector<RegisterMoveTarget> moveTargets{};
};

struct RegisterRowMenuActions {
  std::function<void()> edit{};
  std::function<void()> duplicate{};
  std::function<void()> addToSchedule{};
  std::function<void()> goToAccount{};
  std::function<void()> copy{};
  std::function<void()> paste{};
  std::function<void()> remove{};
  std::function<void(TransactionState)> setState{};
  std::function<void(int position)> toggleTag{};
  std::function<void(bool payee)> changeName{};
  std::function<void(qint64 accountId)> moveTo{};
  std::function<void()> newTransaction{};
};

// Checked when every register row among the targets has the tag, mixed
// when some do, unchecked when none does or no such row exists.
[[nodiscard]] TagMark tagMarkOf(const std::vector<RegisterRow>& rows, std::span<const qint64> targets, qint64 tagId);

// The other accounts of the register account's portfolio that are open, or
// closed while closed accounts are shown, by lower-cased name; none when
// the register's account is not among `accounts`.
[[nodiscard]] std::vector<RegisterMoveTarget> registerMoveTargets(const std::vector<Account>& accounts,
                                                                  qint64 registerAccountId, bool showClosed);

// The menu "register-row-menu", deleted when closed.
[[nodiscard]] QMenu* buildRegisterRowMenu(QWidget* parent, const RegisterRowMenuFacts& facts,
                                          const RegisterRowMenuActions& actions);

}  // namespace pv
