// The splits page's share action: publishes one expense as a cloud group
// through the share service, then opens the share sheet over the page and
// waits for it to close. A failure shows a failure bar: the problem's
// message for a LoftdeskSplitShareException, otherwise "Could not share
// this split. Please try again.". UI thread only.
#pragma once

#include <QFuture>

#include <memory>

class QWidget;

namespace pv {

class LoftdeskSplitShareService;
class StateContainer;
struct SplitExpense;

inline constexpr const char* kSplitShareFailed = "Could not share this split. Please try again.";

// Finishes once the sheet has closed or the failure is shown; never fails.
[[nodiscard]] QFuture<void> shareExpense(StateContainer& state, QWidget* over, const SplitExpense& expense,
                                         std::shared_ptr<LoftdeskSplitShareService> service);

}  // namespace pv
