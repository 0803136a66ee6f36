// The register page's batch actions over the selected rows: move, change
// payee or category, tags, state, delete, copy and paste, each under the
// batch guard.
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <variant>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/ledger_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "database/tables/categories_table.h"
#include "database/tables/payees_table.h"
#include "database/tables/tags_table.h"
#include "documents/attachments/attachment_files.h"
#include "documents/attachments/attachments_state.h"
#include "ledger/register/account_money_style_state.h"
#include "ledger/register/register_batch_actions.h"
#include "ledger/register/register_clipboard.h"
#include "ledger/register/register_inline_edit.h"
#include "ledger/register/register_view.h"
#include "ui/register/export/register_export.h"
#include "ui/register/page/register_action_helpers.h"
#include "ui/register/page/register_page.h"
#include "ui/register/page/register_pending_selection.h"
#include "ui/register/page/register_questions.h"

namespace pv {

using namespace register_actions;

namespace {

// Runs the action unconfirmed; when it asks first, asks the question and on a
// yes runs it again confirmed. `report` takes the outcome; nothing runs once
// the page has gone.
QFuture<void> runOrAsk(QWidget* page, std::function<bool()> still,
                       std::function<QFuture<RegisterBatchResult>(bool confirmed)> action,
                       std::function<void(const BatchOutcome&)> report) {
  const auto reported = [report](const QFuture<RegisterBatchResult>& ended) {
    const std::optional<RegisterBatchResult> result = valueOf(ended);
    if (const BatchOutcome* outcome = result ? std::get_if<BatchOutcome>(&*result) : nullptr) report(*outcome);
  };
  return continueOn(page, action(false),
                    [page, still, action, reported](const QFuture<RegisterBatchResult>& ended) -> QFuture<void> {
                      const std::optional<RegisterBatchResult> result = valueOf(ended);
                      if (!result || !still()) return done();
                      const ListQuestion* question = std::get_if<ListQuestion>(&*result);
                      if (question == nullptr) {
                        reported(ended);
                        return done();
                      }
                      return continueOn(page, confirmSelection(page, question->words),
                                        [page, still, action, reported](const QFuture<bool>& answered) -> QFuture<void> {
                                          if (!valueOf(answered).value_or(false) || !still()) return done();
                                          return continueOn(page, action(true), reported);
                                        });
                    });
}

}  // namespace

std::optional<std::vector<qint64>> RegisterPage::batchTargets(bool quietWithoutRows) {
  std::vector<qint64> targets = targetIds();
  if (!targets.empty()) return targets;
  if (!saidBillRowsOnly() && !quietWithoutRows) fail(kSelectARow);
  return std::nullopt;
}

QFuture<void> RegisterPage::reportWhenDone(QFuture<BatchOutcome> running, std::vector<qint64> targets,
                                           OutcomeWords words, std::optional<QString> singleUndoLabel) {
  return continueOn(this, std::move(running),
                    [this, targets = std::move(targets), words = std::move(words),
                     label = std::move(singleUndoLabel)](const QFuture<BatchOutcome>& ended) {
                      if (const std::optional<BatchOutcome> outcome = valueOf(ended)) {
                        afterAction(*outcome, targets, words, label);
                      }
                    });
}

void RegisterPage::moveTo(qint64 destination) {
  batch([this, destination]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(false);
    AppDatabase* const db = container_.read(databaseProvider);
    if (!targets || db == nullptr) return done();
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    return reportWhenDone(RegisterBatchActions(*db, catalogue, accountId_).move(*targets, destination), *targets,
                          movedWords(*catalogue),
                          catalogue->registerSelectionMoved(1));
  });
}

void RegisterPage::changeName(bool payee) {
  batch([this, payee]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(false);
    if (!targets) return done();
    if (targets->size() == 1 && isForeignSplitTransfer(targets->front())) return done();
    QStringList names;
    if (payee) {
      for (const Payee& p : listOf(container_.read(scopedPayeesProvider))) names << p.name;
    } else {
      for (const Category& c : listOf(container_.read(scopedCategoriesProvider))) names << c.name;
    }
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    const std::function<bool()> still = stillShown();
    QFuture<std::optional<QString>> asked =
        showChangeNameDialog(this, *catalogue, static_cast<int>(targets->size()), names, payee);
    return continueOn(this, asked,
                      [this, payee, still, catalogue,
                       targets = *targets](const QFuture<std::optional<QString>>& ended) -> QFuture<void> {
                        const std::optional<std::optional<QString>> answer = valueOf(ended);
                        AppDatabase* const db = container_.read(databaseProvider);
                        if (!answer || !*answer || !still() || db == nullptr) return done();
                        const QString& name = **answer;
                        const QString field = payee ? QStringLiteral("payee") : QStringLiteral("category");
                        if (targets.size() == 1) {
                          // One row is an edit in place of that cell, or nothing when it already says so.
                          const std::optional<RegisterRow> row = viewRow(targets.front());
                          if (row &&
                              name == inlineInitialText(*row, field, container_.read(numberMarksProvider))) {
                            return done();
                          }
                          return continueOn(this, applyInline(targets.front(), field, InlineValue{.text = name}),
                                            [](const QFuture<std::optional<QString>>&) {});
                        }
                        const RegisterBatchActions actions(*db, catalogue, accountId_);
                        QFuture<BatchOutcome> changing =
                            payee ? actions.changePayee(targets, name) : actions.changeCategory(targets, name);
                        return reportWhenDone(std::move(changing), targets, changedWords(*catalogue), std::nullopt);
                      });
  });
}

void RegisterPage::toggleTag(int position) {
  batch([this, position]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(true);
    AppDatabase* const db = container_.read(databaseProvider);
    if (!targets || db == nullptr) return done();
    if (targets->size() == 1 && isForeignSplitTransfer(targets->front())) return done();
    const std::vector<Tag> tags = listOf(container_.read(tagsStreamProvider));
    if (position < 0 || position >= static_cast<int>(tags.size())) return done();
    const qint64 tagId = tags[static_cast<std::size_t>(position)].id;
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    return reportWhenDone(RegisterBatchActions(*db, catalogue, accountId_).toggleTag(*targets, tagId), *targets,
                          changedWords(*catalogue), std::nullopt);
  });
}

void RegisterPage::clearAllTags() {
  batch([this]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(true);
    AppDatabase* const db = container_.read(databaseProvider);
    if (!targets || db == nullptr) return done();
    if (targets->size() == 1 && isForeignSplitTransfer(targets->front())) return done();
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    return reportWhenDone(RegisterBatchActions(*db, catalogue, accountId_).clearTags(*targets), *targets,
                          changedWords(*catalogue), std::nullopt);
  });
}

void RegisterPage::setState(TransactionState state) {
  batch([this, state]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(false);
    AppDatabase* const db = container_.read(databaseProvider);
    if (!targets || db == nullptr) return done();
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    const RegisterBatchActions actions(*db, catalogue, accountId_);
    const bool bothSides = bothSides_;
    return runOrAsk(
        this, stillShown(),
        [actions, targets = *targets, state, bothSides](bool confirmed) {
          return actions.setState(targets, state, bothSides, confirmed);
        },
        [this, catalogue, targets = *targets](const BatchOutcome& outcome) {
          afterAction(outcome, targets, changedWords(*catalogue), std::nullopt);
        });
  });
}

void RegisterPage::deleteRows() {
  batch([this]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(false);
    AppDatabase* const db = container_.read(databaseProvider);
    if (!targets || db == nullptr) return done();
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    const RegisterBatchActions actions(*db, catalogue, accountId_);
    return runOrAsk(
        this, stillShown(),
        [actions, targets = *targets](bool confirmed) { return actions.remove(targets, confirmed); },
        [this, catalogue, targets = *targets](const BatchOutcome& outcome) {
          afterAction(outcome, targets, trashedWords(*catalogue), QStringLiteral("Transaction moved to trash"));
        });
  });
}

void RegisterPage::copyRows() {
  batch([this]() -> QFuture<void> {
    const std::optional<std::vector<qint64>> targets = batchTargets(false);
    if (!targets) return done();
    const AsyncValue<RegisterView> view = container_.read(registerViewProvider, accountId_);
    if (!view.hasData() || !view.value().data.rows) return done();
    // In register order, whatever order they were selected in.
    std::vector<RegisterRow> rows;
    for (const RegisterRow& row : *view.value().data.rows) {
      if (std::find(targets->begin(), targets->end(), row.id) != targets->end()) rows.push_back(row);
    }
    if (rows.empty()) return done();
    const std::optional<MoneyStyle> style = container_.read(registerAccountMoneyStyleProvider, accountId_);
    const QString text =
        registerToClipboardText(rows, container_.read(loftdeskDateFormatProvider),
                                style ? style->decimalPlaces : MoneyStyle::pending().decimalPlaces,
                                container_.read(readFileMarksProvider));
    QGuiApplication::clipboard()->setText(text);
    if (!isVisible()) return done();
    RegisterClip clip{.text = text};
    for (const RegisterRow& row : rows) clip.ids.push_back(row.id);
    container_.controller(registerClipboardProvider).set(std::move(clip));
    return done();
  });
}

void RegisterPage::pasteRows() {
  batch([this]() -> QFuture<void> {
    const std::optional<RegisterClip> clip = container_.read(registerClipboardProvider);
    AppDatabase* const db = container_.read(databaseProvider);
    if (!clip || db == nullptr) return done();
    // Only while the clipboard still holds what the copy put there.
    if (QGuiApplication::clipboard()->text() != clip->text) return done();
    std::shared_ptr<DocumentAttachments> attachments;
    try {
      attachments = container_.read(attachmentServiceProvider);
    } catch (...) {
      attachments = nullptr;  // the copies then come without their files
    }
    const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
    const std::function<bool()> still = stillShown();
    return continueOn(this, RegisterBatchActions(*db, catalogue, accountId_).paste(clip->ids, attachments.get()),
                      [this, still, attachments, catalogue, ids = clip->ids](const QFuture<BatchOutcome>& ended) {
                        const std::optional<BatchOutcome> outcome = valueOf(ended);
                        if (!outcome || !still()) return;
                        afterAction(*outcome, ids, pastedWords(*catalogue), catalogue->registerSelectionPasted(1));
                        if (outcome->created.empty() || grid_ == nullptr) return;
                        if (!grid_->selectRowsAlone(outcome->created) && pending_ != nullptr) {
                          pending_->selectAllWhenShown(outcome->created);
                        }
                      });
  });
}

}  // namespace pv
