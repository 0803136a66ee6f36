#include "ui/shell/shortcuts/shortcut_targets.h"

#include <gtest/gtest.h>

#include "app/navigation/shell_inputs.h"
#include "app/state/app_state.h"
#include "app/state/document_session.h"
#include "app/tests/test_documents.h"
#include "core/tests/test_application.h"
#include "database/database.h"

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

}  // namespace
}  // namespace pv
