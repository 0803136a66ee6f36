#include "ui/shell/help/spotlight_tour.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include <memory>

#include "app/text/app_localizations_en.h"
#include "ui/foundation/design/dialog_placement.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

std::span<const TourStep> tourSteps() {
  static const TourStep kSteps[] = {
      {TourStepId::register_, QStringLiteral("The register"),
       QStringLiteral("Every transaction lives here — filter, search, and reconcile any account from one grid.")},
      {TourStepId::reports, QStringLiteral("Reports"),
       QStringLiteral("Built-in spending and net-worth reports, ready as soon as you have data — no setup required.")},
      {TourStepId::scheduled, QStringLiteral("Scheduled transactions"),
       QStringLiteral("Set up a recurring bill or paycheck once — Loftdesk tracks what's due and can post it "
                      "automatically.")},
      {TourStepId::search, QStringLiteral("Quick search"),
       QStringLiteral("Press ⌘K (Ctrl+K on Windows/Linux) from anywhere to jump straight to a transaction, account, "
                      "or page.")},
      {TourStepId::backups, QStringLiteral("Backups"),
       QStringLiteral("Loftdesk snapshots your document automatically before risky changes — find them any time in "
                      "Settings ▸ Backups.")},
  };
  return kSteps;
}

SpotlightTourDialog::SpotlightTourDialog(QWidget* parent)
    : QDialog(parent),
      title_(new QLabel(this)),
      body_(new QLabel(this)),
      back_(new QPushButton(literalText(QStringLiteral("Back")), this)),
      next_(new QPushButton(this)) {
  setObjectName(QStringLiteral("SpotlightTourDialog"));
  setModal(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  title_->setObjectName(QStringLiteral("tourTitle"));
  QFont heading = title_->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  heading.setBold(true);
  title_->setFont(heading);
  column->addWidget(title_);
  body_->setObjectName(QStringLiteral("tourBody"));
  body_->setWordWrap(true);
  body_->setFixedWidth(380);
  body_->setTextFormat(Qt::PlainText);
  column->addWidget(body_);
  auto* buttons = new QHBoxLayout;
  auto* skip = new QPushButton(literalText(QStringLiteral("Skip tour")), this);
  skip->setObjectName(QStringLiteral("tourSkipButton"));
  skip->setFlat(true);
  skip->setAutoDefault(false);
  connect(skip, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(skip);
  buttons->addStretch(1);
  back_->setObjectName(QStringLiteral("tourBackButton"));
  back_->setFlat(true);
  back_->setAutoDefault(false);
  connect(back_, &QPushButton::clicked, this, [this] { showStep(step_ - 1); });
  buttons->addWidget(back_);
  next_->setObjectName(QStringLiteral("tourNextButton"));
  next_->setDefault(true);
  connect(next_, &QPushButton::clicked, this, [this] {
    if (step_ + 1 >= static_cast<int>(tourSteps().size())) {
      accept();
    } else {
      showStep(step_ + 1);
    }
  });
  buttons->addWidget(next_);
  column->addLayout(buttons);
  showStep(0);
}

void SpotlightTourDialog::showStep(int step) {
  const std::span<const TourStep> steps = tourSteps();
  const int total = static_cast<int>(steps.size());
  step_ = std::clamp(step, 0, total - 1);
  const TourStep& shown = steps[static_cast<std::size_t>(step_)];
  title_->setText(AppLocalizationsEn().onboardingTourStepTitle(step_ + 1, total, shown.title));
  setWindowTitle(title_->text());
  body_->setText(shown.body);
  back_->setVisible(step_ > 0);
  setLiteralText(*next_, step_ + 1 == total ? QStringLiteral("Done") : QStringLiteral("Next"));
}

QFuture<void> showSpotlightTour(QWidget* context) {
  auto promise = std::make_shared<QPromise<void>>();
  promise->start();
  QFuture<void> closed = promise->future();
  auto* tour = new SpotlightTourDialog(dialogParent(context));
  tour->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(tour, &QDialog::finished, tour, [promise] { promise->finish(); });
  tour->open();
  return closed;
}

}  // namespace pv
