#include "ui/split/split_share_action.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

#include "app/state/future_value.h"
#include "app/state/session_state.h"
#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "split/cloud/loftdesk_split_share_problem.h"
#include "split/cloud/loftdesk_split_share_service.h"
#include "split/records/database_split_store.h"
#include "split/state/split_store_state.h"
#include "ui/foundation/platform/secret_clipboard.h"
#include "ui/split/loftdesk_split_share_sheet.h"
#include "ui/split/splits_page_actions.h"

namespace pv {
namespace {

QString groupNameOf(const SplitExpense& expense) {
  const QString name = expense.description.value_or(QString()).trimmed();
  return name.isEmpty() ? QStringLiteral("Split") : name;
}

QString ownerDisplayNameOf(StateContainer& state) {
  const QString email = state.read(currentUserEmailProvider).value_or(QString()).trimmed();
  return email.isEmpty() ? QStringLiteral("You") : email;
}

QString failureMessage(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const LoftdeskSplitShareException& refused) {
    return refused.message();
  } catch (...) {
    return QString::fromUtf8(kSplitShareFailed);
  }
}

}  // namespace

QFuture<void> shareExpense(StateContainer& state, QWidget* over, const SplitExpense& expense,
                           std::shared_ptr<LoftdeskSplitShareService> service) {
  if (!requireSignedIn(state, over)) return QtFuture::makeReadyFuture();
  QPointer<QWidget> page(over);
  const auto fail = [page](const std::exception_ptr& failure) {
    if (!page.isNull()) showSplitsFailure(page.data(), failureMessage(failure));
  };
  const AsyncValue<std::shared_ptr<DatabaseSplitStore>> loaded = state.read(splitStoreProvider);
  const std::shared_ptr<DatabaseSplitStore> store = loaded.hasData() ? loaded.value() : nullptr;
  if (!store || !service) {
    fail(nullptr);
    return QtFuture::makeReadyFuture();
  }
  const QString groupName = groupNameOf(expense);
  const QString owner = ownerDisplayNameOf(state);
  std::vector<SplitPerson> people;
  for (const SplitPerson& person : store->people()) {
    if (expense.participantIds.contains(person.uid)) people.push_back(person);
  }
  SplitShareSheetInputs sheet{.service = service,
                              .clipboard = state.read(secretClipboardProvider),
                              .clock = state.read(splitShareClockProvider),
                              .groupId = {},
                              .groupName = groupName,
                              .result = {},
                              .people = people};
  QObject* context = QCoreApplication::instance();
  QFuture<QString> groupId;
  try {
    groupId = store->shareGroupId(expense.uid);
  } catch (...) {
    groupId = QtFuture::makeExceptionalFuture<QString>(std::current_exception());
  }
  struct Shared {
    QString groupId;
    SplitShareResult result;
  };
  const QFuture<Shared> shared =
      thenOn(context, groupId, [context, service, expense, groupName, people, owner](const QString& id) {
        return thenOn(context, service->shareGroup(expense.currency, {expense}, id, groupName, people, owner),
                      [id](const SplitShareResult& result) { return Shared{id, result}; });
      });
  const QFuture<void> shown = thenOn(context, shared, [page, sheet](const Shared& done) mutable {
    // Nothing opens over a page that has gone or been left.
    QWidget* const shownOver = page.data();
    if (shownOver == nullptr || !shownOver->isVisible()) return QtFuture::makeReadyFuture();
    sheet.groupId = done.groupId;
    sheet.result = done.result;
    return LoftdeskSplitShareSheet::show(shownOver, std::move(sheet));
  });
  return continueOn(context, shown, [fail](const QFuture<void>& ended) {
    if (const std::exception_ptr failure = failureOf(ended)) fail(failure);
  });
}

}  // namespace pv
