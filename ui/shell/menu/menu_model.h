// The menu bar as plain values: menus, commands with their identifiers,
// labels and shortcuts, and the items the platform performs itself. The model
// holds no behaviour; every command carries an action the menu bar hands in.
#pragma once

#include <QKeyCombination>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QMenuBar;

namespace pv {

class AppLocalizations;
enum class DestinationId;
struct DocumentMeta;

// The binding of every primary-key command: the key with Control (this
// platform's primary modifier), Shift when asked, never Alt.
[[nodiscard]] QKeyCombination primaryShortcut(Qt::Key key, bool shift = false);

struct MenuCommand {
  QString id;  // stable dotted name; not shown
  QString label;
  std::optional<QKeyCombination> shortcut;
  std::function<void()> action;
};

enum class MenuPlatformKind { about, quit, minimiseWindow, zoomWindow };

struct MenuPlatformItem {
  MenuPlatformKind kind;
};

struct MenuNode;

struct MenuGroup {
  QString label;
  std::vector<MenuNode> children;
};

struct MenuNode {
  std::variant<MenuCommand, MenuGroup, MenuPlatformItem> value;
};

// One action per command kind, supplied by the menu bar.
struct MenuActions {
  std::function<void()> archive;
  std::function<void()> checkDocument;
  std::function<void()> closeDocument;
  std::function<void(DestinationId)> goTo;
  std::function<void()> import;
  std::function<void()> loanCalculator;
  std::function<void()> mortgageCalculator;
  std::function<void()> newDocument;
  std::function<void()> openDocument;
  std::function<void(const DocumentMeta&)> openRecent;
  std::function<void()> saveCopy;
  std::function<void()> savingsCalculator;
};

// The top-level menus in order: the application menu (with platform items
// and "Settings…", which shows the Settings section),
// "File", "Tools" and "Window" (with platform items). The catalogue is
// accepted for symmetry with the screens; the labels are fixed texts.
[[nodiscard]] std::vector<MenuGroup> loftdeskMenuModel(bool withPlatformItems, const AppLocalizations& l10n,
                                                       const MenuActions& actions,
                                                       const std::vector<DocumentMeta>& recents);

// "…/Finance/Home.pvdb" for "/Volumes/Data/Finance/Home.pvdb"; a path of at
// most two "/"-separated parts as it stands.
[[nodiscard]] QString recentDocumentLabel(const QString& path);

// What the platform items do here, where no native menu performs them.
struct PlatformMenuActions {
  std::function<void()> about;
  std::function<void()> quit;
  std::function<void()> minimiseWindow;
  std::function<void()> zoomWindow;
};

// Replaces the bar's menus with one menu per top-level group, in order. Every
// action gets an object name: the command's identifier, or "platform.<kind>".
void buildPlatformMenus(QMenuBar& bar, const std::vector<MenuGroup>& model, const PlatformMenuActions& platform);

}  // namespace pv
