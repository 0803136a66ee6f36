#include "ui/home/goals/goals_cards.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <vector>

#include "app/state/entity_streams.h"
#include "app/state/platform_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "database/tables/goals_table.h"
#include "database/values/accounts/account_money_style.h"
#include "ui/foundation/design/budget_gauge.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/home/goals/progress_strip.h"
#include "ui/home/page/home_card_parts.h"

namespace pv {
namespace {

constexpr int kShownGoals = 3;
constexpr int kAmountsGap = 8;       // between the name and the amounts
constexpr int kNameLeastRoom = 96;   // the name keeps this much beside the amounts
const QColor kGoalCardGreen(0x4C, 0xAF, 0x50);  // the toolkit's standard green

QColor mutedColour(const QWidget& widget) { return widget.palette().color(QPalette::PlaceholderText); }

void paintGoalText(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

QFont smaller(QFont font) {
  font.setPointSizeF(font.pointSizeF() * 0.85);
  return font;
}

// The goals card's body: redraws with the goals, and a tap anywhere on it
// opens the goals page.
class GoalsCardBody final : public QWidget {
 public:
  GoalsCardBody(StateContainer& container, GoalAccountAmounts amounts, std::function<void()> openGoals)
      : amounts_(std::move(amounts)), openGoals_(std::move(openGoals)), rows_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("home-goals-body"));
    setCursor(Qt::PointingHandCursor);
    rows_->setContentsMargins(0, 4, 0, 0);
    rows_->setSpacing(10);
    container.observe(this, goalsStreamProvider, [this, &container](const AsyncValue<std::vector<Goal>>& goals) {
      draw(container, goals.hasData() ? goals.value() : std::vector<Goal>{});
    });
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && openGoals_) {
      openGoals_();
    }
  }

 private:
  void draw(StateContainer& container, const std::vector<Goal>& goals) {
    while (QLayoutItem* item = rows_->takeAt(0)) {
      if (QWidget* widget = item->widget()) widget->deleteLater();
      delete item;
    }
    if (goals.empty()) {
      auto* none = new QLabel(QStringLiteral("Set a savings or debt-payoff goal linked to an account."), this);
      none->setObjectName(QStringLiteral("home-goals-empty"));
      none->setWordWrap(true);
      paintGoalText(*none, mutedColour(*this));
      rows_->addWidget(none);
      return;
    }
    const int shown = std::min<int>(kShownGoals, static_cast<int>(goals.size()));
    for (int i = 0; i < shown; ++i) rows_->addWidget(row(goals[static_cast<std::size_t>(i)]));
    if (static_cast<int>(goals.size()) > kShownGoals) {
      auto* more = plainLabel(
          container.read(liveCatalogueProvider)->dashGoalsMore(static_cast<int>(goals.size()) - kShownGoals), this);
      more->setObjectName(QStringLiteral("home-goals-more"));
      more->setFont(smaller(more->font()));
      paintGoalText(*more, mutedColour(*this));
      rows_->addWidget(more);
    }
  }

  QWidget* row(const Goal& goal) {
    const QString name = QStringLiteral("home-goal-%1").arg(goal.id);
    const double progress = goalProgress(goalCardAmount(goal, amounts_), goal.targetAmount, goalTypeOf(goal));
    auto* box = new QWidget(this);
    box->setObjectName(name);
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout();
    auto* title = new ElidedLinesLabel(goal.name, box);
    title->setObjectName(name + QStringLiteral("-name"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(title, 1);
    auto* percent = plainLabel(QString::number(goalPercent(progress)) + u'%', box);
    percent->setObjectName(name + QStringLiteral("-percent"));
    line->addWidget(percent);
    column->addLayout(line);
    auto* bar = new ProgressStrip(5, 2.5, box);
    bar->setObjectName(name + QStringLiteral("-bar"));
    bar->setFraction(progress);
    bar->setColours(progress >= 1 ? kGoalCardGreen : palette().color(QPalette::Highlight),
                    palette().color(QPalette::AlternateBase));
    column->addWidget(bar);
    return box;
  }

  GoalAccountAmounts amounts_;
  std::function<void()> openGoals_;
  QVBoxLayout* rows_;
};

}  // namespace

QWidget* goalsSummaryPanel(StateContainer& container, GoalAccountAmounts amounts, std::function<void()> openGoals,
                           QWidget* parent) {
  auto* add = new QPushButton(QStringLiteral("+"));
  add->setFlat(true);
  add->setFixedSize(28, 28);
  QFont icon = add->font();
  icon.setPixelSize(20);
  add->setFont(icon);
  add->setToolTip(QStringLiteral("Add goal"));
  add->setAccessibleName(QStringLiteral("Add goal"));
  QObject::connect(add, &QPushButton::clicked, add, [openGoals] {
    if (openGoals) openGoals();
  });
  auto* body = new GoalsCardBody(container, std::move(amounts), std::move(openGoals));
  return new HomePanel(QStringLiteral("home-goals"), QStringLiteral("Goals"), body, {}, add, parent);
}

QWidget* budgetGoalsPanel(StateContainer& container, std::span<const BudgetFigure> rows, const FinanceColors& colours,
                          const MoneyStyle& style, std::function<void()> titleAction, QWidget* parent) {
  if (rows.empty()) return nullptr;
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("home-budget-goals-body"));
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(0);
  auto* gauges = new QWidget(body);
  gauges->setObjectName(QStringLiteral("home-budget-gauges"));
  auto* flow = new FlowLayout(16, 8, gauges);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->setCentred(true);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BudgetFigure& row = rows[i];
    auto* gauge = new BudgetGauge(140, gauges);
    gauge->setObjectName(QStringLiteral("home-budget-gauge-%1").arg(i));
    gauge->setFinanceColors(colours);
    const Decimal limit = row.budget.abs();
    gauge->setFigures({row.name, row.used().toDouble(), limit.toDouble(), row.budget > Decimal(),
                       style.format(row.used()), style.format(limit)});
    flow->addWidget(gauge);
  }
  column->addWidget(gauges);
  column->addSpacing(12);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    column->addWidget(new BudgetGoalRow(QStringLiteral("home-budget-%1").arg(i), rows[i], colours, style,
                                        budgetPeriodSuffix(rows, rows[i]), words->dashBudgetSemantics(rows[i].name),
                                        body));
  }
  return new HomePanel(QStringLiteral("home-budget-goals"), budgetGoalsTitle(rows), body, std::move(titleAction),
                       nullptr, parent);
}

BudgetGoalRow::BudgetGoalRow(const QString& name, const BudgetFigure& row, const FinanceColors& colours,
                             const MoneyStyle& style, const std::optional<QString>& suffix, const QString& semantics,
                             QWidget* parent)
    : QFrame(parent), grid_(new QGridLayout(this)) {
  setObjectName(name);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  grid_->setContentsMargins(0, 6, 0, 6);
  grid_->setHorizontalSpacing(kAmountsGap);
  grid_->setVerticalSpacing(0);
  name_ = new ElidedLinesLabel(row.name, this);
  name_->setObjectName(name + QStringLiteral("-name"));
  name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  amounts_ = plainLabel(style.format(row.used()) + QStringLiteral(" / ") + style.format(row.budget.abs()) +
                            suffix.value_or(QString()),
                        this);
  amounts_->setObjectName(name + QStringLiteral("-amounts"));
  QFont small = smaller(amounts_->font());
  const bool over = row.isOver();
  small.setBold(over);
  amounts_->setFont(small);
  paintGoalText(*amounts_, over ? palette().color(QPalette::BrightText) : mutedColour(*this));
  bar_ = new ProgressStrip(6, 2, this);
  bar_->setObjectName(name + QStringLiteral("-bar"));
  const double fraction = std::clamp(row.fraction(), 0.0, 1.0);
  bar_->setFraction(fraction);
  const QColor fill = over ? palette().color(QPalette::BrightText)
                      : row.budget > Decimal() ? colours.positive
                                               : colours.negative;
  bar_->setColours(fill, palette().color(QPalette::AlternateBase));
  bar_->setAccessibleName(semantics);
  bar_->setAccessibleDescription(QString::number(goalPercent(fraction)) + u'%');
  place(true);
}

void BudgetGoalRow::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  const int natural = QFontMetrics(amounts_->font()).horizontalAdvance(amounts_->text());
  const bool beside = natural + kAmountsGap + kNameLeastRoom <= width();
  if (beside != beside_ || !placed_) place(beside);
}

void BudgetGoalRow::place(bool beside) {
  beside_ = beside;
  placed_ = true;
  for (QWidget* each : {static_cast<QWidget*>(name_), static_cast<QWidget*>(amounts_), static_cast<QWidget*>(bar_)}) {
    grid_->removeWidget(each);
  }
  grid_->setColumnStretch(0, 1);
  if (beside) {
    grid_->addWidget(name_, 0, 0);
    grid_->addWidget(amounts_, 0, 1, Qt::AlignRight);
    grid_->setRowMinimumHeight(1, 4);
    grid_->addWidget(bar_, 2, 0, 1, 2);
    grid_->setRowMinimumHeight(3, 0);
  } else {
    grid_->addWidget(name_, 0, 0, 1, 2);
    grid_->addWidget(amounts_, 1, 0, 1, 2);
    grid_->setRowMinimumHeight(1, 0);
    grid_->setRowMinimumHeight(2, 4);
    grid_->addWidget(bar_, 3, 0, 1, 2);
  }
}

}  // namespace pv
