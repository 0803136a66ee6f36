// Stand-ins for the dialogs the register's row actions open: each records
// what it was asked and answers at once (the split sheet as told).
#pragma once

#include <QFuture>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "app/state/state_container.h"
#include "ui/register/page/register_schedule_form_opener.h"
#include "ui/register/page/register_split_sheet.h"
#include "ui/transactions/transaction_dialog_opener.h"

namespace pv::testsupport {

struct RegisterDialogRequest {
  qint64 accountId = 0;
  std::optional<qint64> transactionId{};  // the transaction edited
  bool prefilled = false;
  friend bool operator==(const RegisterDialogRequest&, const RegisterDialogRequest&) = default;
};

class RecordingDialogOpener final : public TransactionDialogOpener {
 public:
  QFuture<void> open(QWidget*, qint64 accountId, std::optional<Transaction> existing,
                     std::optional<TransactionPrefill> prefill) override {
    RegisterDialogRequest request{.accountId = accountId};
    if (existing) request.transactionId = existing->id;
    if (prefill) {
      request.prefilled = true;
      prefills.push_back(*prefill);
    }
    requests.push_back(request);
    return QtFuture::makeReadyFuture();
  }
  std::vector<RegisterDialogRequest> requests;
  std::vector<TransactionPrefill> prefills;
};

struct ScheduleFormRequest {
  HydratedTransaction transaction;
  std::vector<SplitDraft> drafts;
  std::set<qint64> tagIds;
  QDateTime now;
};

class RecordingScheduleForm final : public RegisterScheduleFormOpener {
 public:
  QFuture<void> openFromRow(QWidget*, const HydratedTransaction& transaction, std::vector<SplitDraft> drafts,
                            std::set<qint64> tagIds, const QDateTime& now) override {
    requests.push_back({transaction, std::move(drafts), std::move(tagIds), now});
    return QtFuture::makeReadyFuture();
  }
  std::vector<ScheduleFormRequest> requests;
};

class RecordingSplitSheet final : public RegisterSplitSheet {
 public:
  QFuture<bool> show(QWidget*, const SplitSheetStart& start) override {
    starts.push_back(start);
    return QtFuture::makeReadyFuture(saves);
  }
  std::vector<SplitSheetStart> starts;
  bool saves = false;
};

// The list with `more` after it.
inline std::vector<Override> withOverrides(std::vector<Override> list, Override more) {
  list.push_back(std::move(more));
  return list;
}

struct RegisterOpeners {
  std::shared_ptr<RecordingDialogOpener> dialog = std::make_shared<RecordingDialogOpener>();
  std::shared_ptr<RecordingScheduleForm> scheduleForm = std::make_shared<RecordingScheduleForm>();
  std::shared_ptr<RecordingSplitSheet> splitSheet = std::make_shared<RecordingSplitSheet>();

  [[nodiscard]] std::vector<Override> overrides() const {
    return {Override::of(registerDialogOpenerProvider,
                         ComputedProvider<std::shared_ptr<TransactionDialogOpener>>(
                             QStringLiteral("registerDialogOpenerProvider"),
                             [opener = dialog](Ref&) -> std::shared_ptr<TransactionDialogOpener> { return opener; })),
            Override::of(registerScheduleFormOpenerProvider,
                         ComputedProvider<std::shared_ptr<RegisterScheduleFormOpener>>(
                             QStringLiteral("registerScheduleFormOpenerProvider"),
                             [form = scheduleForm](Ref&) -> std::shared_ptr<RegisterScheduleFormOpener> {
                               return form;
                             })),
            Override::of(registerSplitSheetProvider,
                         ComputedProvider<std::shared_ptr<RegisterSplitSheet>>(
                             QStringLiteral("registerSplitSheetProvider"),
                             [sheet = splitSheet](Ref&) -> std::shared_ptr<RegisterSplitSheet> { return sheet; }))};
  }
};

}  // namespace pv::testsupport
