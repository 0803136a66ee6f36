// The spotlight tour: five steps shown once after onboarding, introducing
// the register, reports, scheduled transactions, quick search and backups.
// Its future finishes on the UI thread when the tour closes.
#pragma once

#include <QDialog>
#include <QFuture>
#include <QString>

#include <span>

class QLabel;
class QPushButton;

namespace pv {

enum class TourStepId { register_, reports, scheduled, search, backups };

struct TourStep {
  TourStepId id;
  QString title;
  QString body;
};

// In the tour's order.
[[nodiscard]] std::span<const TourStep> tourSteps();

// A modal dialog that a click outside does not close.
class SpotlightTourDialog final : public QDialog {
 public:
  explicit SpotlightTourDialog(QWidget* parent = nullptr);
  [[nodiscard]] int step() const noexcept { return step_; }

 private:
  void showStep(int step);

  int step_ = 0;
  QLabel* title_;
  QLabel* body_;
  QPushButton* back_;
  QPushButton* next_;
};

// Shows the tour over the window of `context`; finishes when it closes.
QFuture<void> showSpotlightTour(QWidget* context);

}  // namespace pv
