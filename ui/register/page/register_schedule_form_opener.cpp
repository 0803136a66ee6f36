#include "ui/register/page/register_schedule_form_opener.h"

namespace pv {

RegisterScheduleFormOpener::~RegisterScheduleFormOpener() = default;

namespace {

// Until the schedule form is plugged in, nothing opens.
class NoScheduleForm final : public RegisterScheduleFormOpener {
 public:
  QFuture<void> openFromRow(QWidget*, const HydratedTransaction&, std::vector<SplitDraft>, std::set<qint64>,
                            const QDateTime&) override {
    return QtFuture::makeReadyFuture();
  }
};

}  // namespace

const ComputedProvider<std::shared_ptr<RegisterScheduleFormOpener>> registerScheduleFormOpenerProvider(
    QStringLiteral("registerScheduleFormOpenerProvider"),
    [](Ref&) -> std::shared_ptr<RegisterScheduleFormOpener> { return std::make_shared<NoScheduleForm>(); });

}  // namespace pv
