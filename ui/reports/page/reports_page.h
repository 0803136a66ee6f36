// The Reports section: the catalogue at the left of a wide page or the
// picker on top of a narrow one, and beside it the disclosure banner, the
// scope bar, the filter bar, the active filter line and the report view of
// the report recomputed from the open document. Answers the shell's print
// and add-to-favourites requests while a report is shown. Keeps nothing of
// its own between recomputations, so it follows the report only while it is
// shown: a hidden page computes nothing. UI thread only.
#pragma once

#include <QWidget>

#include "app/state/state_fwd.h"
#include "app/state/state_subscription.h"
#include "ui/reports/page/report_page_state.h"

class QBoxLayout;
class QVBoxLayout;

namespace pv {

class ReportView;
class StateContainer;
struct ReportViewInputs;

// objectName "ReportsPage"; while waiting the centred "reports-loading",
// after a failure the centred "reports-error"; else the content
// "reports-content" beside "report-catalog" (at least kWideFrom pixels
// wide) or under "report-picker".
class ReportsPage final : public QWidget {
 public:
  static constexpr int kWideFrom = 600;

  explicit ReportsPage(StateContainer& container, QWidget* parent = nullptr);

  [[nodiscard]] const ReportPageValue& shown() const noexcept { return outcome_; }
  // Opens the transactions behind the row labelled `label`, when a
  // category matches it.
  void drillDown(const QString& label);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void follow(const AsyncValue<ReportPageValue>& value);
  void present(const ReportPageValue& outcome);
  void arrange();
  // A newer report of the kind on screen, in the body as it stands.
  void refresh();
  [[nodiscard]] ReportViewInputs viewInputs();
  [[nodiscard]] bool reportOnScreen() const;
  void answerPrint();
  void answerFavorite();

  StateContainer& container_;
  StateSubscription following_;  // the report, while shown
  ReportPageValue outcome_;
  QVBoxLayout* layout_;
  QWidget* body_ = nullptr;
  // The parts of a report's body that each report replaces.
  QVBoxLayout* column_ = nullptr;
  QWidget* filterBar_ = nullptr;
  QWidget* filterLine_ = nullptr;
  ReportView* view_ = nullptr;
  bool wide_ = false;
  bool running_ = false;  // a run replacing the report on screen is under way
  int printSeen_ = 0;
  int favoriteSeen_ = 0;
};

}  // namespace pv
