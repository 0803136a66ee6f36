#include "ui/register/page/register_split_sheet.h"

namespace pv {

RegisterSplitSheet::~RegisterSplitSheet() = default;

namespace {

class NoSplitSheet final : public RegisterSplitSheet {
 public:
  QFuture<bool> show(QWidget*, const SplitSheetStart&) override { return QtFuture::makeReadyFuture(false); }
};

}  // namespace

const ComputedProvider<std::shared_ptr<RegisterSplitSheet>> registerSplitSheetProvider(
    QStringLiteral("registerSplitSheetProvider"),
    [](Ref&) -> std::shared_ptr<RegisterSplitSheet> { return std::make_shared<NoSplitSheet>(); });

}  // namespace pv
