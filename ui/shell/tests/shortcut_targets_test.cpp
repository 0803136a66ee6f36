#include "app/state/state_container.h"
#include "ui/shell/shortcuts/shortcut_targets.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>

#include "app/navigation/shell_inputs.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"
#include "ui/register/reconcile/reconcile_dialog.h"

namespace pv {
namespace {

TEST(RegisterShortcutTarget, FollowsTheRegistersChoiceAndForgetsItWithTheDocument) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  const std::shared_ptr<AppDatabase> first = documents.open("first.pvdb");
  const std::shared_ptr<AppDatabase> second = documents.open("second.pvdb");
  first->setSetting(QString::fromLatin1(kLastRegisterAccountSetting), QStringLiteral("a7")).waitForFinished();
  StateContainer container;
  container.controller(documentManagerProvider).setSession({first, QStringLiteral("first.pvdb")});

  container.controller(selectedAccountIdProvider).set(7);
  container.controller(registerFocusRequestProvider).set(RegisterFocusRequest{7, 42});
  const std::shared_ptr<RegisterShortcutTarget> target = container.read(registerShortcutTargetProvider);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->selectedAccountId(), std::optional<qint64>(7));
  QFuture<RegisterAccountHints> hints = target->accountHints();
  hints.waitForFinished();
  EXPECT_EQ(hints.result().lastAccountUid, QStringLiteral("a7"));

  container.controller(documentManagerProvider).setSession({second, QStringLiteral("second.pvdb")});
  EXPECT_EQ(container.read(registerShortcutTargetProvider)->selectedAccountId(), std::nullopt);
  EXPECT_EQ(container.read(registerFocusRequestProvider), std::nullopt);
  QFuture<RegisterAccountHints> none = container.read(registerShortcutTargetProvider)->accountHints();
  none.waitForFinished();
  EXPECT_EQ(none.result().lastAccountUid, std::nullopt);
}

TEST(RegisterShortcutTarget, OpensTheReconcileDialogOverTheContext) {
  testsupport::ensureApplication();
  testsupport::TestDocuments documents;
  StateContainer container;
  container.controller(documentManagerProvider).setSession({documents.open("reconcile.pvdb"),
                                                            QStringLiteral("reconcile.pvdb")});
  QWidget window;
  window.show();
  container.read(registerShortcutTargetProvider)->showReconcileDialog(&window, 3);
  auto* dialog = static_cast<ReconcileDialog*>(window.findChild<QDialog*>(QStringLiteral("reconcile-dialog")));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->accountId(), 3);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(container.read(selectedAccountIdProvider), std::nullopt) << "the choice stays as it was";
}

}  // namespace
}  // namespace pv
