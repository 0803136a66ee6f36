// Replaces a field's text by its worked-out result when the field loses
// keyboard focus ('10+2.5' becomes '12.50'); a text the evaluation leaves
// alone stays as typed. UI thread only.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;

namespace pv {

class EvaluateOnLeave final : public QObject {
 public:
  using Evaluate = std::function<std::optional<QString>(const QString&)>;
  // Watches `field` for as long as it lives; takes no focus itself.
  EvaluateOnLeave(QLineEdit& field, Evaluate evaluate);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit& field_;
  Evaluate evaluate_;
};

}  // namespace pv
