#include "ui/register/page/register_schedule_form_opener.h"

#include <utility>

#include "app/state/state_container.h"
#include "schedule/schedule_prefill.h"
#include "ui/schedule/schedule_form_dialog.h"
#include "ui/schedule/schedule_form_opener.h"

namespace pv {

RegisterScheduleFormOpener::~RegisterScheduleFormOpener() = default;

namespace {

// The schedules' own form, prefilled from the transaction.
class ScheduleFormFromRow final : public RegisterScheduleFormOpener {
 public:
  explicit ScheduleFormFromRow(StateContainer& state) : state_(state) {}

  QFuture<void> openFromRow(QWidget* over, const HydratedTransaction& transaction, std::vector<SplitDraft> drafts,
                            std::set<qint64> tagIds, const QDateTime& now) override {
    return openScheduleForm(
        state_, over,
        ScheduleFormConfig{.prefill = SchedulePrefill::fromRow(transaction, std::move(drafts), std::move(tagIds), now)});
  }

 private:
  StateContainer& state_;
};

}  // namespace

const ComputedProvider<std::shared_ptr<RegisterScheduleFormOpener>> registerScheduleFormOpenerProvider(
    QStringLiteral("registerScheduleFormOpenerProvider"), [](Ref& ref) -> std::shared_ptr<RegisterScheduleFormOpener> {
      return std::make_shared<ScheduleFormFromRow>(ref.container());
    });

}  // namespace pv
