#include "ui/register/page/register_pending_selection.h"

#include <algorithm>
#include <chrono>

#include "core/clock.h"
#include "database/values/register/register_rows.h"
#include "ui/register/grid/register_grid.h"

namespace pv {

RegisterPendingSelection::RegisterPendingSelection(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}

RegisterPendingSelection::~RegisterPendingSelection() = default;

void RegisterPendingSelection::selectWhenShown(qint64 id) {
  single_ = id;
  arm();
}

void RegisterPendingSelection::selectAllWhenShown(std::vector<qint64> ids) {
  set_ = std::move(ids);
  arm();
}

void RegisterPendingSelection::selectAfterSkip(std::set<qint64> billIds, int index) {
  afterSkip_ = AfterSkip{std::move(billIds), index};
  arm();
}

void RegisterPendingSelection::cancelAfterSkip() {
  afterSkip_.reset();
  if (!waiting()) timer_.reset();
}

bool RegisterPendingSelection::waiting() const {
  return single_.has_value() || set_.has_value() || afterSkip_.has_value();
}

void RegisterPendingSelection::arm() {
  timer_.reset();
  if (clock_ == nullptr) return;
  timer_ = clock_->startTimer(std::chrono::milliseconds(kLapseMs), [this] { clear(); });
}

void RegisterPendingSelection::clear() {
  single_.reset();
  set_.reset();
  afterSkip_.reset();
}

void RegisterPendingSelection::apply(RegisterGrid& grid) {
  if (single_ && grid.selectRowAlone(*single_)) single_.reset();
  if (set_ && grid.selectRowsAlone(*set_)) set_.reset();
  const RegisterGridModel& model = grid.model();
  if (afterSkip_ && model.rowCount() > 0) {
    std::set<qint64> bills;
    for (int row = 0; row < model.rowCount(); ++row) {
      if (isBillRowId(model.rowAt(row).id)) bills.insert(model.rowAt(row).id);
    }
    // The same bill rows: the skip has not reached the grid yet.
    if (bills != afterSkip_->billIds) {
      const int index = std::min(afterSkip_->index, model.rowCount() - 1);
      afterSkip_.reset();
      grid.selectAt(index);
    }
  }
  if (!waiting()) timer_.reset();
}

}  // namespace pv
