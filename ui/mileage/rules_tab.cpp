#include "ui/mileage/rules_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/state/database_provider.h"
#include "app/state/state_container.h"
#include "core/resilience.h"
#include "core/uid.h"
#include "mileage/state/mileage_providers.h"
#include "mileage/storage/mileage_repository.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/money_input_formatter.h"
#include "ui/mileage/mileage_list_frame.h"

namespace pv::mileage {
namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* heading(const QString& text, const QString& name, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  label->setObjectName(name);
  QFont bold = label->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 0.9);
  label->setFont(bold);
  return label;
}

}  // namespace

ClassificationRuleFormDialog::ClassificationRuleFormDialog(StateContainer& state,
                                                           std::optional<ClassificationRule> rule, QWidget* parent)
    : MileageFormDialog(state, u"rule"_s, u"rule"_s, rule.has_value(), parent), rule_(std::move(rule)) {
  const RuleFormInput shown = rule_ ? ruleInputOf(*rule_) : RuleFormInput{};
  label_ = lineEdit(u"label"_s, u"Label (e.g. \"Home to office\")"_s, shown.label);
  addField(u"label"_s, u"Label (e.g. \"Home to office\")"_s, label_);

  kind_ = new QComboBox(form());
  kind_->setObjectName(u"rule-kind"_s);
  for (const ClassificationRuleKind kind :
       {ClassificationRuleKind::matchPlace, ClassificationRuleKind::matchRoute, ClassificationRuleKind::commute}) {
    kind_->addItem(ruleKindLabel(kind), static_cast<int>(kind));
  }
  kind_->setCurrentIndex(static_cast<int>(shown.kind));
  addField(u"kind"_s, u"Matches"_s, kind_);
  classification_ = new QComboBox(form());
  classification_->setObjectName(u"rule-classification"_s);
  classification_->addItem(u"Business"_s, static_cast<int>(TripClassification::business));
  classification_->addItem(u"Personal"_s, static_cast<int>(TripClassification::personal));
  classification_->setCurrentIndex(shown.classification == TripClassification::business ? 0 : 1);
  addField(u"classification"_s, u"Classify as"_s, classification_);

  const MoneyInputFormatter signedFilter{.allowNegative = true};
  const auto coordinates = [&](QVBoxLayout* column, const QString& point, const QString& lat,
                               const QString& lng, QLineEdit*& latField, QLineEdit*& lngField) {
    auto* pair = new QHBoxLayout;
    latField = lineEdit(point + u"Lat"_s, u"Latitude"_s, lat);
    signedFilter.attachTo(*latField);
    addField(point + u"Lat"_s, u"Latitude"_s, latField, pair);
    lngField = lineEdit(point + u"Lng"_s, u"Longitude"_s, lng);
    signedFilter.attachTo(*lngField);
    addField(point + u"Lng"_s, u"Longitude"_s, lngField, pair);
    column->addLayout(pair);
  };
  pointAHeading_ = heading(QString(), u"rule-point-a-heading"_s, form());
  fields().addWidget(pointAHeading_);
  coordinates(&fields(), u"pointA"_s, shown.pointALat, shown.pointALng, pointALat_, pointALng_);

  pointB_ = new QWidget(form());
  pointB_->setObjectName(u"rule-point-b"_s);
  auto* pointBColumn = new QVBoxLayout(pointB_);
  pointBColumn->setContentsMargins(0, 0, 0, 0);
  pointBColumn->addWidget(heading(u"Point B"_s, u"rule-point-b-heading"_s, pointB_));
  coordinates(pointBColumn, u"pointB"_s, shown.pointBLat, shown.pointBLng, pointBLat_, pointBLng_);
  fields().addWidget(pointB_);

  radius_ = lineEdit(u"radius"_s, u"Match radius (meters)"_s, shown.radius);
  MoneyInputFormatter{}.attachTo(*radius_);
  addField(u"radius"_s, u"Match radius (meters)"_s, radius_);
  active_ = new QCheckBox(literalText(u"Active"_s), form());
  active_->setObjectName(u"rule-active"_s);
  active_->setChecked(shown.active);
  fields().addWidget(active_);

  // Changing the kind keeps what the point B fields hold; only the save of a
  // place rule drops them.
  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { showKind(); });
  showKind();
  finish(label_);
}

void ClassificationRuleFormDialog::showKind() {
  const auto kind = static_cast<ClassificationRuleKind>(kind_->currentData().toInt());
  pointAHeading_->setText(needsPointB(kind) ? u"Point A"_s : u"Point (either trip end)"_s);
  pointB_->setVisible(needsPointB(kind));
}

RuleFormInput ClassificationRuleFormDialog::input() const {
  return RuleFormInput{.label = label_->text(),
                       .kind = static_cast<ClassificationRuleKind>(kind_->currentData().toInt()),
                       .classification = static_cast<TripClassification>(classification_->currentData().toInt()),
                       .pointALat = pointALat_->text(),
                       .pointALng = pointALng_->text(),
                       .pointBLat = pointBLat_->text(),
                       .pointBLng = pointBLng_->text(),
                       .radius = radius_->text(),
                       .active = active_->isChecked()};
}

FormErrors ClassificationRuleFormDialog::check() { return ruleFormErrors(input()); }

std::optional<QFuture<void>> ClassificationRuleFormDialog::write() {
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return std::nullopt;
  return upsertClassificationRule(*db, ruleToSave(rule_, input(), rule_ ? QString() : newUid()));
}

RulesTab::RulesTab(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(u"rules-tab"_s);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  frame_ = new MileageListFrame(
      {.name = u"rules"_s,
       .failurePrefix = u"Could not load rules:"_s,
       .emptyIcon = MileageGlyph::rule,
       .emptyTitle = u"No rules yet"_s,
       .emptyMessage =
           u"Add a rule (e.g. \"Home to office\") to auto-classify future trips as business or personal."_s},
      this);
  layout->addWidget(frame_);
  frame_->setRefresh([this] { refresh(); });
  state_.observe(this, classificationRulesStreamProvider, [this](const auto&) { frame_->refreshSoon(); });
}

void RulesTab::refresh() {
  const AsyncValue<std::vector<ClassificationRule>> rules = state_.read(classificationRulesStreamProvider);
  if (rules.isLoading()) return frame_->showLoading();
  if (const AsyncError* error = rules.errorOrNull()) return frame_->showFailure(errorText(error->error));
  const QColor text = palette().color(QPalette::ButtonText);
  std::vector<QWidget*> rows;
  for (const ClassificationRule& rule : rulesByLabel(rules.value())) {
    auto* row = new MileageListRow(u"rule"_s, rule.uid,
                                   mileageIcon(rule.active ? MileageGlyph::rule : MileageGlyph::ruleFolder, text, 22),
                                   ruleTitle(rule), ruleSubtitle(rule), [this, rule] { openForm(rule); });
    auto* remove = new QToolButton(row);
    remove->setObjectName(u"rule-delete"_s);
    remove->setAutoRaise(true);
    remove->setIcon(mileageIcon(MileageGlyph::bin, text, 20));
    remove->setToolTip(u"Delete rule"_s);
    remove->setAccessibleName(u"Delete rule"_s);
    connect(remove, &QToolButton::clicked, this, [this, rule] {
      // Out of the button's own click.
      QMetaObject::invokeMethod(this, [this, rule] { confirmDelete(rule); }, Qt::QueuedConnection);
    });
    row->addTrailing(remove);
    rows.push_back(row);
  }
  frame_->showRows(rows);
}

void RulesTab::openForm(const std::optional<ClassificationRule>& rule) {
  if (form_ != nullptr) return;
  auto* dialog = new ClassificationRuleFormDialog(state_, rule, window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form_ = dialog;
  dialog->open();
}

void RulesTab::confirmDelete(const ClassificationRule& rule) {
  const QString text =
      u'"' + rule.label + u"\" will no longer auto-classify trips. Already-classified trips are unaffected."_s;
  if (!askToDelete(this, u"rule"_s, u"Delete rule?"_s, text)) return;
  AppDatabase* const db = state_.read(databaseProvider);
  if (db == nullptr) return;
  frame_->reportFailure(deleteClassificationRule(*db, rule.uid), u"Could not delete this rule:"_s);
}

}  // namespace pv::mileage
