#include "ui/shell/menu/menu_model.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "documents/recents/document_meta.h"
#include "app/navigation/destination_ids.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

QKeyCombination primaryShortcut(Qt::Key key, bool shift) {
  Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
  if (shift) modifiers |= Qt::ShiftModifier;
  return QKeyCombination(modifiers, key);
}

QString recentDocumentLabel(const QString& path) {
  const QStringList parts = path.split(QLatin1Char('/'));
  if (parts.size() <= 2) return path;
  return QStringLiteral("…/") + parts.sliced(parts.size() - 2).join(QLatin1Char('/'));
}

namespace {

MenuNode command(QString id, QString label, std::optional<QKeyCombination> shortcut, std::function<void()> action) {
  return MenuNode{MenuCommand{std::move(id), std::move(label), shortcut, std::move(action)}};
}

MenuNode platformItem(MenuPlatformKind kind) { return MenuNode{MenuPlatformItem{kind}}; }

// "Export…" and "Print…": each command shows the section that holds its
// export and print controls.
MenuNode sectionSubmenu(const QString& label, const QString& prefix, const MenuActions& actions) {
  struct Entry {
    const char* suffix;
    const char* label;
    DestinationId section;
  };
  static constexpr Entry kEntries[] = {
      {"register", "Register…", DestinationId::register_}, {"report", "Report…", DestinationId::reports},
      {"accounts", "Accounts…", DestinationId::accounts},  {"schedule", "Schedule…", DestinationId::schedule},
      {"portfolio", "Portfolio…", DestinationId::portfolio},
  };
  MenuGroup group{label, {}};
  for (const Entry& entry : kEntries) {
    const DestinationId section = entry.section;
    group.children.push_back(command(prefix + QLatin1String(entry.suffix), QString::fromUtf8(entry.label),
                                     std::nullopt, [goTo = actions.goTo, section] {
                                       if (goTo) goTo(section);
                                     }));
  }
  return MenuNode{std::move(group)};
}

}  // namespace

std::vector<MenuGroup> loftdeskMenuModel(bool withPlatformItems, const AppLocalizations& /*l10n*/,
                                         const MenuActions& actions, const std::vector<DocumentMeta>& recents) {
  std::vector<MenuGroup> model;
  if (withPlatformItems) {
    model.push_back(MenuGroup{QStringLiteral("Pennyvane Loftdesk"),
                              {platformItem(MenuPlatformKind::about),
                               command(QStringLiteral("app.settings"), QStringLiteral("Settings…"),
                                       primaryShortcut(Qt::Key_Comma),
                                       [goTo = actions.goTo] {
                                         if (goTo) goTo(DestinationId::settings);
                                       }),
                               platformItem(MenuPlatformKind::quit)}});
  }

  MenuGroup file{QStringLiteral("File"), {}};
  file.children.push_back(command(QStringLiteral("file.new"), QStringLiteral("New Document"),
                                  primaryShortcut(Qt::Key_N), actions.newDocument));
  file.children.push_back(
      command(QStringLiteral("file.open"), QStringLiteral("Open…"), primaryShortcut(Qt::Key_O), actions.openDocument));
  if (!recents.empty()) {
    MenuGroup recent{QStringLiteral("Open Recent"), {}};
    for (const DocumentMeta& entry : recents) {
      recent.children.push_back(command(QStringLiteral("file.openRecent.") + entry.path, recentDocumentLabel(entry.path),
                                        std::nullopt, [open = actions.openRecent, entry] {
                                          if (open) open(entry);
                                        }));
    }
    file.children.push_back(MenuNode{std::move(recent)});
  }
  file.children.push_back(command(QStringLiteral("file.saveCopyAs"), QStringLiteral("Save a Copy As…"),
                                  primaryShortcut(Qt::Key_S, true), actions.saveCopy));
  file.children.push_back(command(QStringLiteral("file.archive"), QStringLiteral("Archive…"), std::nullopt, actions.archive));
  file.children.push_back(command(QStringLiteral("file.import"), QStringLiteral("Import…"), std::nullopt, actions.import));
  file.children.push_back(sectionSubmenu(QStringLiteral("Export…"), QStringLiteral("file.export."), actions));
  file.children.push_back(sectionSubmenu(QStringLiteral("Print…"), QStringLiteral("file.print."), actions));
  file.children.push_back(command(QStringLiteral("file.close"), QStringLiteral("Close Document"),
                                  primaryShortcut(Qt::Key_W), actions.closeDocument));
  model.push_back(std::move(file));

  model.push_back(MenuGroup{
      QStringLiteral("Tools"),
      {command(QStringLiteral("tools.checkDocument"), QStringLiteral("Check Document…"), std::nullopt, actions.checkDocument),
       command(QStringLiteral("tools.loanCalculator"), QStringLiteral("Loan Calculator…"), std::nullopt,
               actions.loanCalculator),
       command(QStringLiteral("tools.savingsCalculator"), QStringLiteral("Savings Calculator…"), std::nullopt,
               actions.savingsCalculator),
       command(QStringLiteral("tools.mortgageCalculator"), QStringLiteral("Mortgage Calculator…"), std::nullopt,
               actions.mortgageCalculator)}});

  if (withPlatformItems) {
    model.push_back(MenuGroup{QStringLiteral("Window"), {platformItem(MenuPlatformKind::minimiseWindow),
                                                         platformItem(MenuPlatformKind::zoomWindow)}});
  }
  return model;
}

namespace {

struct PlatformItemLook {
  const char* name;
  const char* label;
  QKeySequence::StandardKey key;
  QAction::MenuRole role;
};

PlatformItemLook platformLook(MenuPlatformKind kind) {
  switch (kind) {
    case MenuPlatformKind::about:
      return {"about", "About Pennyvane Loftdesk", QKeySequence::UnknownKey, QAction::AboutRole};
    case MenuPlatformKind::quit:
      return {"quit", "Quit Pennyvane Loftdesk", QKeySequence::Quit, QAction::QuitRole};
    case MenuPlatformKind::minimiseWindow:
      return {"minimiseWindow", "Minimise", QKeySequence::UnknownKey, QAction::NoRole};
    case MenuPlatformKind::zoomWindow:
      return {"zoomWindow", "Zoom", QKeySequence::UnknownKey, QAction::NoRole};
  }
  return {"about", "", QKeySequence::UnknownKey, QAction::NoRole};
}

std::function<void()> platformAction(MenuPlatformKind kind, const PlatformMenuActions& platform) {
  switch (kind) {
    case MenuPlatformKind::about: return platform.about;
    case MenuPlatformKind::quit: return platform.quit;
    case MenuPlatformKind::minimiseWindow: return platform.minimiseWindow;
    case MenuPlatformKind::zoomWindow: return platform.zoomWindow;
  }
  return {};
}

void addMenuAction(QMenu& menu, const QString& name, const QString& label, std::function<void()> action) {
  QAction* item = addLiteralAction(menu, label);
  item->setObjectName(name);
  // An item is enabled exactly when it has something to do.
  item->setEnabled(static_cast<bool>(action));
  if (action) QObject::connect(item, &QAction::triggered, item, [action = std::move(action)] { action(); });
  item->setAutoRepeat(true);
}

void buildNode(QMenu& menu, const MenuNode& node, const PlatformMenuActions& platform);

void buildGroup(QMenu& menu, const MenuGroup& group, const PlatformMenuActions& platform) {
  for (const MenuNode& child : group.children) buildNode(menu, child, platform);
}

void buildNode(QMenu& menu, const MenuNode& node, const PlatformMenuActions& platform) {
  if (const auto* group = std::get_if<MenuGroup>(&node.value)) {
    QMenu* submenu = addLiteralMenu(menu, group->label);
    submenu->setObjectName(QStringLiteral("menu.") + group->label);
    buildGroup(*submenu, *group, platform);
  } else if (const auto* item = std::get_if<MenuCommand>(&node.value)) {
    addMenuAction(menu, item->id, item->label, item->action);
    if (item->shortcut) menu.actions().constLast()->setShortcut(QKeySequence(*item->shortcut));
  } else {
    const MenuPlatformKind kind = std::get<MenuPlatformItem>(node.value).kind;
    const PlatformItemLook look = platformLook(kind);
    addMenuAction(menu, QStringLiteral("platform.") + QLatin1String(look.name), QString::fromUtf8(look.label),
                  platformAction(kind, platform));
    QAction* added = menu.actions().constLast();
    added->setMenuRole(look.role);
    if (look.key != QKeySequence::UnknownKey) added->setShortcuts(look.key);
  }
}

}  // namespace

void buildPlatformMenus(QMenuBar& bar, const std::vector<MenuGroup>& model, const PlatformMenuActions& platform) {
  // Rebuilt whole. The old menus may be showing the item that asked for the
  // rebuild, so they go once control returns to the event loop.
  for (QMenu* old : bar.findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
    old->setObjectName(QString());
    old->deleteLater();
  }
  bar.clear();
  for (const MenuGroup& group : model) {
    QMenu* menu = addLiteralMenu(bar, group.label);
    menu->setObjectName(QStringLiteral("menu.") + group.label);
    buildGroup(*menu, group, platform);
  }
}

}  // namespace pv
