// The texts with an ampersand that the shell shows, read back from the
// controls as they are drawn: a single "&" must not turn into a mnemonic.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include <functional>

#include "app/text/app_localizations_en.h"
#include "documents/recents/document_meta.h"
#include "ui/foundation/tests/drawn_text.h"
#include "ui/foundation/tests/screenshots.h"
#include "ui/shell/menu/menu_model.h"
#include "ui/shell/menu/menu_prompts.h"

namespace pv {
namespace {

using testsupport::drawnText;
using testsupport::grabsMnemonic;

QWidget* topLevelNamed(const QString& name) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->objectName() == name && widget->isVisible()) return widget;
  }
  return nullptr;
}

// What a row's control draws and the text it was given.
struct Drawn {
  QString drawn;
  QString set;
};

TEST(DrawnTexts, AmpersandsInTheShellAreDrawnAsWritten) {
  QWidget window;
  window.resize(960, 640);
  window.show();
  QMenuBar bar(&window);
  const DocumentMeta billsAndCo{QStringLiteral("/home/me/Bills & Co/Budget.pvdb"), {}, {}, {}, {}, {}};
  buildPlatformMenus(bar, loftdeskMenuModel(false, AppLocalizationsEn(), MenuActions{}, {billsAndCo}),
                     PlatformMenuActions{});

  const struct {
    const char* where;
    QString written;
    std::function<Drawn()> read;
  } rows[] = {
      {"detach choice, main button", QStringLiteral("Detach & Mint New Identity"),
       [&window] {
         (void)offerDetachChoice(&window, QStringLiteral("Body."), nullptr, QStringLiteral("doc"), nullptr);
         QWidget* dialog = topLevelNamed(QStringLiteral("detachChoiceDialog"));
         if (dialog == nullptr) return Drawn{};
         auto* button = dialog->findChild<QPushButton*>(QStringLiteral("detachMintNewIdentity"));
         testsupport::saveScreenshot(*dialog, QStringLiteral("detach_choice"));
         const Drawn drawn{drawnText(*button), button->text()};
         static_cast<QDialog*>(dialog)->done(0);
         return drawn;
       }},
      {"File, Open Recent, a folder named with an ampersand", QStringLiteral("…/Bills & Co/Budget.pvdb"),
       [&bar] {
         auto* recent = bar.findChild<QMenu*>(QStringLiteral("menu.Open Recent"));
         auto* item = bar.findChild<QAction*>(QStringLiteral("file.openRecent./home/me/Bills & Co/Budget.pvdb"));
         if (recent == nullptr || item == nullptr) return Drawn{};
         return Drawn{drawnText(*recent, *item), item->text()};
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    const Drawn drawn = row.read();
    EXPECT_EQ(drawn.drawn, row.written);
    EXPECT_FALSE(grabsMnemonic(drawn.set));
  }
}

}  // namespace
}  // namespace pv
