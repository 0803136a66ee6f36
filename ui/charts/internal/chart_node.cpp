#include "ui/charts/internal/chart_node.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariantAnimation>
#include <QWidget>

#include <mutex>

#include "ui/charts/chart_geometry.h"

namespace pv::charts {
namespace {

constexpr const char* kChartNodeProperty = "pvChartNode";

// A chart with no accessible children: readers announce its label alone.
class ChartNode final : public QAccessibleWidget {
 public:
  explicit ChartNode(QWidget* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* chartNodeFactory(const QString&, QObject* object) {
  if (object == nullptr || !object->isWidgetType() || !object->property(kChartNodeProperty).toBool()) return nullptr;
  return new ChartNode(static_cast<QWidget*>(object));
}

}  // namespace

void presentAsOneNode(QWidget& chart) {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(chartNodeFactory); });
  chart.setProperty(kChartNodeProperty, true);
}

ValueTransition::ValueTransition(QWidget& owner) : owner_(owner), animation_(new QVariantAnimation(&owner)) {
  animation_->setObjectName(QStringLiteral("chartAnimation"));
  animation_->setDuration(kAnimationMs);
  animation_->setEasingCurve(QEasingCurve::Linear);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  QObject::connect(animation_, &QVariantAnimation::valueChanged, &owner, [this](const QVariant& t) {
    shown_ = lerpValues(from_, target_, t.toDouble());
    owner_.update();
  });
  // The last frame lands on the figures themselves, not on a sum near them.
  QObject::connect(animation_, &QVariantAnimation::finished, &owner, [this] {
    shown_ = target_;
    owner_.update();
  });
}

void ValueTransition::moveTo(std::vector<double> target) {
  animation_->stop();
  const bool moves = !target_.empty() && target.size() == target_.size() && target != target_;
  from_ = shown_;
  target_ = std::move(target);
  shown_ = moves ? from_ : target_;
  if (moves) animation_->start();
  owner_.update();
}

}  // namespace pv::charts
