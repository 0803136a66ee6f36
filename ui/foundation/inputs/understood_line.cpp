#include "ui/foundation/inputs/understood_line.h"

#include <QAccessible>
#include <QFont>
#include <QLineEdit>
#include <QPalette>

#include "core/amount_parsing.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"

namespace pv {

UnderstoodLine::UnderstoodLine(QLineEdit& field, Understand understand, QWidget* parent)
    : QLabel(parent), field_(field), understand_(std::move(understand)) {
  setObjectName(QStringLiteral("understood-line"));
  setTextFormat(Qt::PlainText);
  setFixedHeight(20);
  setIndent(12);
  setTextInteractionFlags(Qt::NoTextInteraction);
  QFont small = font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  setFont(small);
  setForegroundRole(QPalette::PlaceholderText);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  connect(&field, &QLineEdit::textChanged, this, [this] { refresh(); });
  refresh();
}

void UnderstoodLine::refresh() {
  echo_ = understand_ ? understand_(field_.text()).value_or(QString()) : QString();
  setAccessibleName(echo_);
  draw();
  if (!echo_.isEmpty() && QAccessible::isActive()) {
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void UnderstoodLine::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  draw();
}

void UnderstoodLine::draw() {
  const int room = std::max(0, contentsRect().width() - indent());
  setText(fontMetrics().elidedText(echo_, Qt::ElideRight, room));
}

UnderstoodAmountLine::UnderstoodAmountLine(QLineEdit& field, StateContainer& state, UnderstoodAmountParts parts,
                                           QWidget* parent)
    : UnderstoodLine(
          field,
          [&state, parts](const QString& text) {
            return understoodAmount(text, state.read(numberMarksProvider), parts.digits,
                                    {.absolute = parts.absolute,
                                     .expression = parts.expression,
                                     .functions = parts.functions,
                                     .refusesAmbiguity = parts.refusesAmbiguity});
          },
          parent) {
  state.observe(this, numberMarksProvider, [this](const NumberMarks&) { refresh(); });
}

UnderstoodAmountLine::~UnderstoodAmountLine() = default;

}  // namespace pv
