#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "documents/recents/document_meta.h"
#include "app/navigation/destination_ids.h"
#include "app/text/app_localizations_en.h"
#include "ui/shell/menu/menu_model.h"

namespace pv {
namespace {

struct Row {
  QString path;  // "/"-joined group labels, then the command id or platform kind
  QString label;
  QString shortcut;
};

QString kindName(MenuPlatformKind kind) {
  switch (kind) {
    case MenuPlatformKind::about: return QStringLiteral("about");
    case MenuPlatformKind::quit: return QStringLiteral("quit");
    case MenuPlatformKind::minimiseWindow: return QStringLiteral("minimise");
    case MenuPlatformKind::zoomWindow: return QStringLiteral("zoom");
  }
  return {};
}

void flatten(const MenuGroup& group, const QString& prefix, std::vector<Row>& rows) {
  for (const MenuNode& node : group.children) {
    if (const auto* sub = std::get_if<MenuGroup>(&node.value)) {
      flatten(*sub, prefix + sub->label + QLatin1Char('/'), rows);
    } else if (const auto* command = std::get_if<MenuCommand>(&node.value)) {
      rows.push_back({prefix + command->id, command->label,
                      command->shortcut ? QKeySequence(*command->shortcut).toString() : QString()});
    } else {
      rows.push_back({prefix + kindName(std::get<MenuPlatformItem>(node.value).kind), {}, {}});
    }
  }
}

std::vector<Row> flatten(const std::vector<MenuGroup>& model) {
  std::vector<Row> rows;
  for (const MenuGroup& group : model) flatten(group, group.label + QLatin1Char('/'), rows);
  return rows;
}

struct Calls {
  std::vector<QString> log;
  std::vector<DestinationId> sections;
  std::vector<QString> recents;
};

MenuActions recording(Calls& calls) {
  auto named = [&calls](const char* name) { return [&calls, name] { calls.log.emplace_back(QString::fromUtf8(name)); }; };
  MenuActions actions;
  actions.archive = named("archive");
  actions.checkDocument = named("checkDocument");
  actions.closeDocument = named("closeDocument");
  actions.goTo = [&calls](DestinationId id) { calls.sections.push_back(id); };
  actions.import = named("import");
  actions.loanCalculator = named("loanCalculator");
  actions.mortgageCalculator = named("mortgageCalculator");
  actions.newDocument = named("newDocument");
  actions.openDocument = named("openDocument");
  actions.openRecent = [&calls](const DocumentMeta& entry) { calls.recents.push_back(entry.path); };
  actions.saveCopy = named("saveCopy");
  actions.savingsCalculator = named("savingsCalculator");
  return actions;
}

DocumentMeta recent(const char* path) { return DocumentMeta{QString::fromUtf8(path), {}, {}, {}, {}, {}}; }

TEST(MenuModel, HoldsTheCommandTableInOrder) {
  Calls calls;
  const AppLocalizationsEn l10n;
  const auto model = loftdeskMenuModel(true, l10n, recording(calls), {recent("/Volumes/Data/Finance/Home.pvdb")});
  const std::vector<Row> expected{
      {"Pennyvane Loftdesk/about", "", ""},
      {"Pennyvane Loftdesk/app.settings", "Settings…", "Ctrl+,"},
      {"Pennyvane Loftdesk/quit", "", ""},
      {"File/file.new", "New Document", "Ctrl+N"},
      {"File/file.open", "Open…", "Ctrl+O"},
      {"File/Open Recent/file.openRecent./Volumes/Data/Finance/Home.pvdb", "…/Finance/Home.pvdb", ""},
      {"File/file.saveCopyAs", "Save a Copy As…", "Ctrl+Shift+S"},
      {"File/file.archive", "Archive…", ""},
      {"File/file.import", "Import…", ""},
      {"File/Export…/file.export.register", "Register…", ""},
      {"File/Export…/file.export.report", "Report…", ""},
      {"File/Export…/file.export.accounts", "Accounts…", ""},
      {"File/Export…/file.export.schedule", "Schedule…", ""},
      {"File/Export…/file.export.portfolio", "Portfolio…", ""},
      {"File/Print…/file.print.register", "Register…", ""},
      {"File/Print…/file.print.report", "Report…", ""},
      {"File/Print…/file.print.accounts", "Accounts…", ""},
      {"File/Print…/file.print.schedule", "Schedule…", ""},
      {"File/Print…/file.print.portfolio", "Portfolio…", ""},
      {"File/file.close", "Close Document", "Ctrl+W"},
      {"Tools/tools.checkDocument", "Check Document…", ""},
      {"Tools/tools.loanCalculator", "Loan Calculator…", ""},
      {"Tools/tools.savingsCalculator", "Savings Calculator…", ""},
      {"Tools/tools.mortgageCalculator", "Mortgage Calculator…", ""},
      {"Window/minimise", "", ""},
      {"Window/zoom", "", ""},
  };
  const std::vector<Row> rows = flatten(model);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].path, expected[i].path) << i;
    EXPECT_EQ(rows[i].label, expected[i].label) << i;
    EXPECT_EQ(rows[i].shortcut, expected[i].shortcut) << i;
  }
}

TEST(MenuModel, LeavesOutWhatIsNotThere) {
  Calls calls;
  const AppLocalizationsEn l10n;
  const auto model = loftdeskMenuModel(false, l10n, recording(calls), {});
  ASSERT_EQ(model.size(), 2U);
  EXPECT_EQ(model[0].label, QStringLiteral("File"));
  EXPECT_EQ(model[1].label, QStringLiteral("Tools"));
  // No "Open Recent" at all: "Save a Copy As…" directly follows "Open…".
  const auto& file = model[0].children;
  EXPECT_EQ(std::get<MenuCommand>(file[1].value).id, QStringLiteral("file.open"));
  EXPECT_EQ(std::get<MenuCommand>(file[2].value).id, QStringLiteral("file.saveCopyAs"));
}

TEST(MenuModel, ShortensRecentPaths) {
  const struct {
    const char* path;
    const char* label;
  } cases[] = {
      {"/Volumes/Data/Finance/Home.pvdb", "…/Finance/Home.pvdb"},
      {"/Home.pvdb", "/Home.pvdb"},
      {"docs/Home.pvdb", "docs/Home.pvdb"},
      {"Home.pvdb", "Home.pvdb"},
      {"/a/b", "…/a/b"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(recentDocumentLabel(QString::fromUtf8(entry.path)), QString::fromUtf8(entry.label)) << entry.path;
  }
}

TEST(MenuBar, PerformsEachCommandThroughItsAction) {
  Calls calls;
  const AppLocalizationsEn l10n;
  std::vector<QString> platformCalls;
  auto platform = [&platformCalls](const char* name) {
    return [&platformCalls, name] { platformCalls.emplace_back(QString::fromUtf8(name)); };
  };
  QMenuBar bar;
  const PlatformMenuActions platformActions{platform("about"), platform("quit"), platform("minimise"), platform("zoom")};
  buildPlatformMenus(bar,
                     loftdeskMenuModel(true, l10n, recording(calls),
                                       {recent("/docs/a/One.pvdb"), recent("/docs/b/Two.pvdb")}),
                     platformActions);
  ASSERT_EQ(bar.actions().size(), 4);
  EXPECT_EQ(bar.actions()[1]->text(), QStringLiteral("File"));

  auto trigger = [&bar](const QString& name) {
    auto* action = bar.findChild<QAction*>(name);
    ASSERT_NE(action, nullptr) << name.toStdString();
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
  };
  trigger(QStringLiteral("file.new"));
  trigger(QStringLiteral("tools.checkDocument"));
  trigger(QStringLiteral("file.openRecent./docs/b/Two.pvdb"));
  trigger(QStringLiteral("file.export.register"));
  trigger(QStringLiteral("file.print.register"));
  trigger(QStringLiteral("file.print.portfolio"));
  trigger(QStringLiteral("app.settings"));
  trigger(QStringLiteral("platform.quit"));
  trigger(QStringLiteral("platform.zoomWindow"));
  EXPECT_EQ(calls.log, (std::vector<QString>{"newDocument", "checkDocument"}));
  EXPECT_EQ(calls.recents, (std::vector<QString>{"/docs/b/Two.pvdb"}));
  EXPECT_EQ(calls.sections,
            (std::vector<DestinationId>{DestinationId::register_, DestinationId::register_, DestinationId::portfolio,
                                        DestinationId::settings}));
  EXPECT_EQ(platformCalls, (std::vector<QString>{"quit", "zoom"}));
  EXPECT_EQ(bar.findChild<QAction*>(QStringLiteral("file.saveCopyAs"))->shortcut(),
            QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  EXPECT_EQ(bar.findChild<QAction*>(QStringLiteral("app.settings"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));

  // A rebuild replaces the menus: no recent documents, no submenu.
  buildPlatformMenus(bar, loftdeskMenuModel(true, l10n, recording(calls), {}), platformActions);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(bar.actions().size(), 4);
  EXPECT_EQ(bar.findChild<QMenu*>(QStringLiteral("menu.Open Recent")), nullptr);
  EXPECT_NE(bar.findChild<QAction*>(QStringLiteral("file.close")), nullptr);
}

}  // namespace
}  // namespace pv
