#include "ui/register/page/register_row_menu.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

template <class F, class... A>
void runMenuCommand(const F& command, A&&... args) {
  if (command) command(std::forward<A>(args)...);
}

QAction* entry(QMenu* menu, const QString& text, const char* name, std::function<void()> run) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  QObject::connect(action, &QAction::triggered, menu, [run = std::move(run)] { runMenuCommand(run); });
  return action;
}

// A box with a bar across it, in the menu's text colour.
QIcon partialCheckIcon(const QColor& colour) {
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 1.5));
  painter.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
  painter.fillRect(QRectF(5, 7.25, 6, 1.5), colour);
  return QIcon(picture);
}

struct StateChoice {
  const char* text;
  const char* name;
  TransactionState state;
};
constexpr StateChoice kRowStates[] = {{"Uncleared", "register-row-state-uncleared", TransactionState::uncleared},
                                      {"Cleared", "register-row-state-cleared", TransactionState::cleared},
                                      {"Reconciled", "register-row-state-reconciled", TransactionState::reconciled}};

}  // namespace

TagMark tagMarkOf(const std::vector<RegisterRow>& rows, std::span<const qint64> targets, qint64 tagId) {
  int with = 0;
  int seen = 0;
  for (const RegisterRow& row : rows) {
    if (std::find(targets.begin(), targets.end(), row.id) == targets.end()) continue;
    ++seen;
    if (std::find(row.tagIds.begin(), row.tagIds.end(), tagId) != row.tagIds.end()) ++with;
  }
  if (with == 0) return TagMark::unchecked;
  return with == seen ? TagMark::checked : TagMark::mixed;
}

std::vector<RegisterMoveTarget> registerMoveTargets(const std::vector<Account>& accounts, qint64 registerAccountId,
                                                    bool showClosed) {
  const auto own = std::find_if(accounts.begin(), accounts.end(),
                                [registerAccountId](const Account& a) { return a.id == registerAccountId; });
  if (own == accounts.end()) return {};
  std::vector<RegisterMoveTarget> targets;
  for (const Account& account : accounts) {
    if (account.id == registerAccountId || account.portfolioId != own->portfolioId) continue;
    if (account.isClosed && !showClosed) continue;
    targets.push_back({account.id, account.name});
  }
  std::stable_sort(targets.begin(), targets.end(), [](const RegisterMoveTarget& a, const RegisterMoveTarget& b) {
    return a.name.toLower() < b.name.toLower();
  });
  return targets;
}

QMenu* buildRegisterRowMenu(QWidget* parent, const RegisterRowMenuFacts& facts, const RegisterRowMenuActions& actions) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("register-row-menu"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  if (facts.oneTarget) {
    entry(menu, QStringLiteral("Edit"), "register-row-edit", actions.edit);
    entry(menu, QStringLiteral("Duplicate"), "register-row-duplicate", actions.duplicate);
    entry(menu, QStringLiteral("Add to schedule…"), "register-row-add-to-schedule", actions.addToSchedule);
    if (facts.goToAccount) entry(menu, QStringLiteral("Go to account"), "register-row-go-to-account", actions.goToAccount);
    menu->addSeparator();
  }
  entry(menu, QStringLiteral("Copy"), "register-row-copy", actions.copy);
  entry(menu, QStringLiteral("Paste"), "register-row-paste", actions.paste)->setEnabled(facts.canPaste);
  entry(menu, QStringLiteral("Delete"), "register-row-delete", actions.remove);

  QMenu* states = menu->addMenu(QStringLiteral("State"));
  states->setObjectName(QStringLiteral("register-row-state"));
  for (const StateChoice& choice : kRowStates) {
    entry(states, QString::fromLatin1(choice.text), choice.name,
          [run = actions.setState, state = choice.state] { runMenuCommand(run, state); });
  }

  QMenu* tags = menu->addMenu(QStringLiteral("Tags"));
  tags->setObjectName(QStringLiteral("register-row-tags"));
  const QIcon partial = partialCheckIcon(menu->palette().color(QPalette::Text));
  for (int position = 0; position < static_cast<int>(facts.tags.size()); ++position) {
    const RegisterRowMenuTag& tag = facts.tags[static_cast<std::size_t>(position)];
    QAction* action = addLiteralAction(*tags, tag.name);
    action->setObjectName(QStringLiteral("register-row-tag-%1").arg(position));
    action->setCheckable(true);
    action->setChecked(tag.mark == TagMark::checked);
    if (tag.mark == TagMark::mixed) {
      action->setIcon(partial);
      action->setIconVisibleInMenu(true);
      action->setData(QStringLiteral("mixed"));
    }
    QObject::connect(action, &QAction::triggered, tags,
                     [run = actions.toggleTag, position] { runMenuCommand(run, position); });
  }

  if (facts.changeCategory) {
    entry(menu, QStringLiteral("Change category…"), "register-row-change-category",
          [run = actions.changeName] { runMenuCommand(run, false); });
  }
  if (facts.changePayee) {
    entry(menu, QStringLiteral("Change payee…"), "register-row-change-payee",
          [run = actions.changeName] { runMenuCommand(run, true); });
  }
  if (!facts.moveTargets.empty()) {
    QMenu* move = menu->addMenu(QStringLiteral("Move to account"));
    move->setObjectName(QStringLiteral("register-row-move"));
    for (const RegisterMoveTarget& target : facts.moveTargets) {
      QAction* action = addLiteralAction(*move, target.name);
      action->setObjectName(QStringLiteral("register-row-move-%1").arg(target.id));
      QObject::connect(action, &QAction::triggered, move,
                       [run = actions.moveTo, id = target.id] { runMenuCommand(run, id); });
    }
  }
  menu->addSeparator();
  entry(menu, QStringLiteral("New transaction…"), "register-row-new", actions.newTransaction);
  return menu;
}

}  // namespace pv
