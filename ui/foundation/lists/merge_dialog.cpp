#include "ui/foundation/lists/merge_dialog.h"

#include <QAccessible>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/future_watch.h"
#include "database/values/lists/merges.h"
#include "ui/foundation/inputs/suggestion_field.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

QString nameKeyOf(const QString& name) { return name.trimmed().toLower(); }

}  // namespace

ChoicePicker::ChoicePicker(const QString& key, const QString& label, std::vector<MergeChoice> choices,
                           std::optional<MergeChoice> initial,
                           std::function<void(const std::optional<MergeChoice>&)> onPicked, QWidget* parent)
    : QWidget(parent),
      choices_(std::move(choices)),
      choice_(std::move(initial)),
      onPicked_(std::move(onPicked)),
      field_(new SuggestionField(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(literalBuddyLabel(label, field_, this));
  layout->addWidget(field_);
  field_->setObjectName(key);
  field_->setAccessibleName(label);
  field_->setText(choice_.has_value() ? choice_->name : QString());
  field_->suggestionList()->setMaxVisibleItems(8);  // a panel of at most 240 pixels
  connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) { edited(text); });
  field_->setOnPicked([this](int index) {
    choice_ = shown_.at(static_cast<std::size_t>(index));
    if (onPicked_) onPicked_(choice_);
  });
  suggest();
}

std::vector<MergeChoice> ChoicePicker::suggestionsFor(const QString& text) const {
  const QString query = nameKeyOf(text);
  if (query.isEmpty()) return choices_;
  std::vector<MergeChoice> found;
  for (const MergeChoice& choice : choices_) {
    if (choice.name.toLower().contains(query)) found.push_back(choice);
  }
  return found;
}

void ChoicePicker::edited(const QString& text) {
  if (!(choice_.has_value() && choice_->name == text)) {
    choice_.reset();
    const QString key = nameKeyOf(text);
    if (!key.isEmpty()) {
      std::optional<MergeChoice> only;
      int matches = 0;
      for (const MergeChoice& choice : choices_) {
        if (nameKeyOf(choice.name) == key) {
          only = choice;
          ++matches;
        }
      }
      if (matches == 1) choice_ = only;
    }
  }
  if (onPicked_) onPicked_(choice_);
  suggest();
}

void ChoicePicker::suggest() {
  shown_ = suggestionsFor(field_->text());
  std::vector<Suggestion> list;
  for (const MergeChoice& choice : shown_) {
    list.push_back({choice.name, QStringLiteral("merge-option-") + QString::number(choice.id)});
  }
  field_->setSuggestions(list);
}

MergeDialog::MergeDialog(MergeDialogParts parts, QWidget* parent)
    : QDialog(parent),
      parts_(std::move(parts)),
      source_(parts_.fixedSourcesText.has_value() ? std::nullopt : parts_.initialSource),
      refusal_(plainLabel(this)) {
  setObjectName(QStringLiteral("merge-dialog"));
  setWindowTitle(parts_.title);
  setFixedWidth(380);
  auto* layout = new QVBoxLayout(this);
  auto* title = plainLabel(parts_.title, this);
  QFont heading = title->font();
  heading.setBold(true);
  title->setFont(heading);
  layout->addWidget(title);

  if (parts_.fixedSourcesText.has_value()) {
    auto* fixed = new QLineEdit(*parts_.fixedSourcesText, this);
    fixed->setObjectName(QStringLiteral("merge-source"));
    fixed->setAccessibleName(parts_.sourceLabel);
    fixed->setEnabled(false);
    layout->addWidget(literalBuddyLabel(parts_.sourceLabel, fixed, this));
    layout->addWidget(fixed);
  } else {
    layout->addWidget(new ChoicePicker(QStringLiteral("merge-source"), parts_.sourceLabel, parts_.choices,
                                       parts_.initialSource, [this](const std::optional<MergeChoice>& picked) {
                                         source_ = picked;
                                         clearRefusal();
                                       },
                                       this));
  }
  layout->addWidget(new ChoicePicker(QStringLiteral("merge-target"), parts_.targetLabel, parts_.choices, std::nullopt,
                                     [this](const std::optional<MergeChoice>& picked) {
                                       target_ = picked;
                                       clearRefusal();
                                     },
                                     this));

  refusal_->setObjectName(QStringLiteral("merge-refusal"));
  refusal_->setWordWrap(true);
  refusal_->setForegroundRole(QPalette::BrightText);  // the theme's error colour
  refusal_->hide();
  layout->addWidget(refusal_);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* cancel = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("merge-cancel"));
  ok_ = buttons->addButton(literalText(QStringLiteral("OK")), QDialogButtonBox::AcceptRole);
  ok_->setObjectName(QStringLiteral("merge-ok"));
  ok_->setAutoDefault(false);
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
  layout->addWidget(buttons);
}

MergeDialog::~MergeDialog() = default;

QString MergeDialog::refusal() const { return refusal_->text(); }

void MergeDialog::confirm() {
  if (busy_) return;
  const bool fixed = parts_.fixedSourcesText.has_value();
  if (!target_.has_value() || (!fixed && !source_.has_value())) {
    refuse(MergeRefusedException(MergeRefusal::notDistinct));
    return;
  }
  busy_ = true;
  ok_->setEnabled(false);
  clearRefusal();
  QFuture<void> merge;
  try {
    merge = parts_.onMerge(fixed ? std::nullopt : source_, *target_);
  } catch (...) {
    QPromise<void> failed;
    failed.start();
    failed.setException(std::current_exception());
    failed.finish();
    merge = failed.future();
  }
  auto* watcher = new QFutureWatcher<void>(this);
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
    watcher->deleteLater();
    finished(watcher->future());
  });
  watcher->setFuture(merge);
}

void MergeDialog::finished(QFuture<void> merge) {
  busy_ = false;
  ok_->setEnabled(true);
  // After a cancel the merge still completes; only its other errors matter.
  const bool open = isVisible();
  try {
    rethrowIfFailed(merge);
  } catch (const MergeRefusedException& refusal) {
    if (open) refuse(refusal);
    return;
  } catch (...) {
    if (parts_.reportError) parts_.reportError(std::current_exception());
    return;
  }
  if (open) accept();
}

void MergeDialog::refuse(const MergeRefusedException& refusal) {
  // Focus leaves the fields so that the sentence is read.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
  const QString text = parts_.refusalText ? parts_.refusalText(refusal) : QString::fromStdString(refusal.what());
  refusal_->setText(text);
  refusal_->setAccessibleName(text);
  refusal_->setVisible(!text.isEmpty());
  if (QAccessible::isActive()) {
    QAccessibleEvent event(refusal_, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
  }
}

void MergeDialog::clearRefusal() {
  refusal_->clear();
  refusal_->setAccessibleName(QString());
  refusal_->hide();
}

void showMergeDialog(QWidget* context, MergeDialogParts parts) {
  MergeDialog dialog(std::move(parts), context);
  dialog.exec();
}

}  // namespace pv
