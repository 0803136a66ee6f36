#include "ui/lists/payees/payee_tidy_dialog.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/engine/state_error.h"
#include "ledger/payees/payee_tidy_state.h"
#include "ui/foundation/design/design_system.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/lists/payees/expandable_row.h"
#include "ui/lists/payees/payee_tidy_preview.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

// `onValue` with the value, else `onFailure` with the failure, on `dialog`
// and only while it lives and `closed` is not set. A cancelled future counts
// as failed; so does a throw from `onValue`.
template <class T, class OnValue, class OnFailure>
void follow(QDialog* dialog, const bool& closed, QFuture<T> future, OnValue onValue, OnFailure onFailure) {
  whenFinished(dialog, std::move(future), [&closed, onValue, onFailure](const QFuture<T>& ended) mutable {
    if (closed) return;
    std::exception_ptr failure = failureOf(ended);
    if (!failure && !holdsValue(ended)) failure = std::make_exception_ptr(StateError("the work was cancelled"));
    if (failure) return onFailure(failure);
    try {
      onValue(ended.result());
    } catch (...) {
      onFailure(std::current_exception());
    }
  });
}

QString undoFailureText(const std::exception_ptr& error, const AppLocalizations& texts) {
  try {
    std::rethrow_exception(error);
  } catch (const PayeeTidyUndoError& refused) {
    if (refused.problem() == PayeeTidyUndoProblem::payeeDeleted) {
      return u"A payee the tidy hid was permanently deleted since, so the tidy can no longer be undone exactly. "
             u"Nothing was changed."_s;
    }
    return u"There is no tidy to undo."_s;
  } catch (const StateError& refused) {
    return QString::fromStdString(refused.what());
  } catch (...) {
  }
  return texts.payeesTidyUndoFailed(errorText(error));
}

int plainCount(qint64 n) { return static_cast<int>(std::clamp<qint64>(n, 0, 1'000'000'000)); }

QLabel* textLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  return label;
}

QLabel* smallMuted(const QString& name, const QString& text, QWidget* parent) {
  QLabel* label = textLabel(name, text, parent);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QPushButton* tidyButton(const QString& name, const QString& text, QWidget* parent, bool emphasised = false) {
  auto* made = new QPushButton(literalText(text), parent);
  made->setObjectName(name);
  made->setAutoDefault(false);
  made->setDefault(emphasised);
  return made;
}

QPushButton* textButton(const QString& name, const QString& text, QWidget* parent) {
  QPushButton* made = tidyButton(name, text, parent);
  made->setFlat(true);
  return made;
}

bool changesNothing(const PayeeTidyPlan& plan) {
  return plan.stats.payeesBefore == plan.stats.payeesAfter && plan.changes.empty();
}

}  // namespace

struct PayeeTidyDialog::Loaded {
  PayeeTidyPlan plan;
  std::vector<PayeeSuggestion> suggestions;
  std::map<qint64, QString> payeeNames;
  std::optional<PayeeTidyLog> lastTidy;
};

PayeeTidyDialog::PayeeTidyDialog(StateContainer& container, QWidget* parent) : QDialog(parent), container_(container) {
  setObjectName(u"payeeTidyDialog"_s);
  setWindowTitle(u"Tidy payees"_s);
  setModal(true);
  resize(kWidth, kHeight);

  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(u"Tidy payees"_s, this);
  title->setObjectName(u"tidy-title"_s);
  QFont titleFont = title->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
  titleFont.setBold(true);
  title->setFont(titleFont);
  layout->addWidget(title);

  errorCard_ = new QFrame(this);
  errorCard_->setObjectName(u"tidy-error"_s);
  errorCard_->setAutoFillBackground(true);
  auto* errorLayout = new QVBoxLayout(errorCard_);
  errorText_ = textLabel(u"tidy-error-text"_s, QString(), errorCard_);
  errorText_->setForegroundRole(QPalette::BrightText);
  errorLayout->addWidget(errorText_);
  layout->addWidget(errorCard_);

  noticeLabel_ = textLabel(u"tidy-notice"_s, QString(), this);
  layout->addWidget(noticeLabel_);

  bodyHolder_ = new QVBoxLayout();
  layout->addLayout(bodyHolder_, 1);

  progress_ = new QProgressBar(this);
  progress_->setObjectName(u"tidy-progress"_s);
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(4);
  layout->addWidget(progress_);

  showBody();
  load();
}

PayeeTidyDialog::~PayeeTidyDialog() = default;

void PayeeTidyDialog::done(int result) {
  // Whatever is still running finishes without the dialog.
  closed_ = true;
  QDialog::done(result);
}

std::shared_ptr<PayeeTidyService> PayeeTidyDialog::service() const {
  std::shared_ptr<PayeeTidyService> tidy = container_.read(payeeTidyServiceProvider);
  if (!tidy) throw StateError("no document is open");
  return tidy;
}

void PayeeTidyDialog::load() {
  busy_ = true;
  error_.reset();
  updateControls();
  std::shared_ptr<PayeeTidyService> tidy;
  try {
    tidy = service();
  } catch (...) {
    return loadFailed(std::current_exception());
  }
  auto loaded = std::make_shared<Loaded>();
  const auto failed = [this](const std::exception_ptr& error) { loadFailed(error); };
  // The suggestions come from the plan without ticks, so a ticked one stays listed.
  follow(this, closed_, tidy->plan(), [this, tidy, loaded, ticks = ticked_, failed](const PayeeTidyPlan& first) {
    loaded->suggestions = suggestPayeeClusters(first);
    if (ticks.empty()) {
      loaded->plan = first;
      return loadRest(tidy, loaded);
    }
    follow(this, closed_, tidy->plan(ticks), [this, tidy, loaded](const PayeeTidyPlan& withTicks) {
      loaded->plan = withTicks;
      loadRest(tidy, loaded);
    }, failed);
  }, failed);
}

void PayeeTidyDialog::loadRest(std::shared_ptr<PayeeTidyService> tidy, std::shared_ptr<Loaded> loaded) {
  const auto failed = [this](const std::exception_ptr& error) { loadFailed(error); };
  follow(this, closed_, tidy->payeeNames(), [this, tidy, loaded, failed](const std::map<qint64, QString>& names) {
    loaded->payeeNames = names;
    follow(this, closed_, tidy->lastTidy(), [this, loaded](const std::optional<PayeeTidyLog>& last) {
      loaded->lastTidy = last;
      finishLoad(*loaded);
    }, failed);
  }, failed);
}

void PayeeTidyDialog::finishLoad(Loaded& loaded) {
  plan_ = std::move(loaded.plan);
  suggestions_ = std::move(loaded.suggestions);
  payeeNames_ = std::move(loaded.payeeNames);
  lastTidy_ = loaded.lastTidy;
  busy_ = false;
  showBody();
}

void PayeeTidyDialog::loadFailed(const std::exception_ptr& error) {
  // The plan shown before, if any, stays.
  error_ = l10nOf(this)->payeesTidyLoadFailed(errorText(error));
  busy_ = false;
  updateControls();
}

void PayeeTidyDialog::apply() {
  if (!plan_ || busy_) return;
  busy_ = true;
  error_.reset();
  updateControls();
  const auto failed = [this](const std::exception_ptr& error) {
    error_ = l10nOf(this)->payeesTidyApplyFailed(errorText(error));
    busy_ = false;
    updateControls();
  };
  QFuture<PayeeTidyOutcome> applied;
  try {
    applied = service()->apply(*plan_);
  } catch (...) {
    return failed(std::current_exception());
  }
  follow(this, closed_, applied, [this](const PayeeTidyOutcome& outcome) {
    outcome_ = outcome;
    busy_ = false;
    setStep(Step::done);
  }, failed);
}

void PayeeTidyDialog::undo() {
  if (busy_) return;
  busy_ = true;
  updateControls();
  // An undo keeps the error shown until a load or an apply clears it.
  const auto failed = [this](const std::exception_ptr& error) {
    error_ = undoFailureText(error, *l10nOf(this));
    busy_ = false;
    updateControls();
  };
  QFuture<qint64> undone;
  try {
    undone = service()->undoLast();
  } catch (...) {
    return failed(std::current_exception());
  }
  follow(this, closed_, undone, [this](qint64 restored) {
    ticked_.clear();
    notice_ = l10nOf(this)->payeesTidyUndone(plainCount(restored));
    load();
  }, failed);
}

void PayeeTidyDialog::setTicked(const QString& key, bool on) {
  if (on) {
    ticked_.insert(key);
  } else {
    ticked_.erase(key);
  }
  const auto found = checks_.find(key);
  if (found != checks_.end() && found->second->isChecked() != on) {
    const QSignalBlocker quiet(found->second);
    found->second->setChecked(on);
  }
  updateControls();
}

void PayeeTidyDialog::setStep(Step step) {
  step_ = step;
  showBody();
}

void PayeeTidyDialog::showBody() {
  if (body_ != nullptr) {
    // Out of the dialog at once; deleted later, as a button in it may be
    // the one being clicked.
    bodyHolder_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    body_->deleteLater();
  }
  undoButton_ = nullptr;
  reviewButton_ = nullptr;
  applyButton_ = nullptr;
  backButton_ = nullptr;
  checks_.clear();
  if (!plan_) {
    body_ = new QWidget(this);
  } else {
    switch (step_) {
      case Step::preview:
        body_ = previewView();
        break;
      case Step::suggestions:
        body_ = suggestionsView();
        break;
      case Step::done:
        body_ = doneView();
        break;
    }
  }
  body_->setObjectName(u"tidy-body"_s);
  bodyHolder_->addWidget(body_);
  // At once, not when the layout gets to it: the new view is what is on screen.
  body_->show();
  updateControls();
}

void PayeeTidyDialog::updateControls() {
  errorCard_->setVisible(error_.has_value());
  errorText_->setText(error_.value_or(QString()));
  QPalette cardColours = palette();
  // The error container: the error colour washed over the surface.
  cardColours.setColor(QPalette::Window, lerpColor(palette().color(QPalette::Window),
                                                   palette().color(QPalette::BrightText), 0.14));
  errorCard_->setPalette(cardColours);
  noticeLabel_->setVisible(notice_.has_value());
  noticeLabel_->setText(notice_.value_or(QString()));
  progress_->setVisible(busy_);
  if (undoButton_ != nullptr) undoButton_->setEnabled(!busy_);
  if (reviewButton_ != nullptr) reviewButton_->setEnabled(!busy_);
  if (applyButton_ != nullptr) applyButton_->setEnabled(!busy_ && plan_ && !changesNothing(*plan_));
  if (backButton_ != nullptr) {
    backButton_->setEnabled(!busy_);
    setLiteralText(*backButton_, backText());
  }
}

QString PayeeTidyDialog::backText() const {
  const std::shared_ptr<const AppLocalizations> texts = l10nOf(this);
  return ticked_.empty() ? texts->payeesTidyBack() : texts->payeesTidyBackTicked(static_cast<int>(ticked_.size()));
}

QWidget* PayeeTidyDialog::previewView() {
  const std::shared_ptr<const AppLocalizations> texts = l10nOf(this);
  const NumberMarks marks = container_.read(numberMarksProvider);
  auto* view = new QWidget(this);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(textLabel(u"tidy-summary"_s,
                              texts->payeesTidySummary(groupedNumber(plan_->stats.payeesBefore, marks),
                                                       groupedNumber(plan_->stats.payeesAfter, marks)),
                              view));
  column->addWidget(smallMuted(
      u"tidy-explanation"_s,
      u"Bank text like “STORE #123456 CITY 03/14” is cleaned, payees that are the same after cleaning are merged, "
      u"and your Brackel import rules are applied first. Nothing is deleted: merged payees are hidden, the original "
      u"text is kept in each transaction’s memo, and you can undo."_s,
      view));
  if (lastTidy_) {
    auto* card = new QFrame(view);
    card->setObjectName(u"tidy-last"_s);
    card->setProperty("card", true);
    auto* row = new QHBoxLayout(card);
    const QString day = container_.read(loftdeskDateFormatProvider).shortDate(lastTidy_->at.toLocalTime().date());
    row->addWidget(textLabel(u"tidy-last-text"_s,
                             texts->payeesTidyLast(day, groupedNumber(lastTidy_->payeesBefore, marks),
                                                   groupedNumber(lastTidy_->payeesAfter, marks)),
                             card),
                   1);
    undoButton_ = textButton(u"tidy-undo"_s, u"Undo last tidy"_s, card);
    connect(undoButton_, &QPushButton::clicked, this, [this] { undo(); });
    row->addWidget(undoButton_);
    column->addWidget(card);
  }
  column->addWidget(new PayeeTidyPreviewList(*plan_, payeeNames_, kTidyGroupLimit, marks, view), 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  if (!suggestions_.empty()) {
    reviewButton_ = tidyButton(u"tidy-review"_s, texts->payeesTidyReview(static_cast<int>(suggestions_.size())), view);
    connect(reviewButton_, &QPushButton::clicked, this, [this] {
      if (!busy_) setStep(Step::suggestions);
    });
    buttons->addWidget(reviewButton_);
  }
  QPushButton* cancel = tidyButton(u"tidy-cancel"_s, u"Cancel"_s, view);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  applyButton_ = tidyButton(u"tidy-apply"_s, u"Apply tidy"_s, view, true);
  connect(applyButton_, &QPushButton::clicked, this, [this] { apply(); });
  buttons->addWidget(applyButton_);
  column->addLayout(buttons);
  return view;
}

QWidget* PayeeTidyDialog::suggestionsView() {
  const std::shared_ptr<const AppLocalizations> texts = l10nOf(this);
  const NumberMarks marks = container_.read(numberMarksProvider);
  auto* view = new QWidget(this);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  QLabel* heading = textLabel(u"tidy-suggestions-title"_s, texts->payeesTidySuggestionsTitle(), view);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  column->addWidget(smallMuted(u"tidy-suggestions-help"_s, texts->payeesTidySuggestionsHelp(), view));

  auto* ticks = new QHBoxLayout();
  QPushButton* tickAll = textButton(u"tidy-tick-all"_s, texts->payeesTidyTickAll(), view);
  connect(tickAll, &QPushButton::clicked, this, [this] {
    for (const PayeeSuggestion& suggestion : suggestions_) setTicked(suggestion.key, true);
  });
  QPushButton* untickAll = textButton(u"tidy-untick-all"_s, texts->payeesTidyUntickAll(), view);
  connect(untickAll, &QPushButton::clicked, this, [this] {
    const std::set<QString> all = ticked_;
    for (const QString& key : all) setTicked(key, false);
  });
  ticks->addWidget(tickAll);
  ticks->addWidget(untickAll);
  ticks->addStretch(1);
  column->addLayout(ticks);

  auto* scroll = new ScrollableReveal(view);
  scroll->setObjectName(u"tidy-suggestions-list"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* rows = new QWidget(scroll);
  auto* list = new QVBoxLayout(rows);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  for (const PayeeSuggestion& suggestion : suggestions_) {
    const QString subtitle = texts->payeesTidySuggestionLine(static_cast<int>(suggestion.names.size()),
                                                             groupedNumber(suggestion.transactionCount, marks));
    auto* row = new ExpandableRow(
        suggestion.name, subtitle,
        [names = suggestion.names, texts](QVBoxLayout& lines) {
          for (const QString& text : tidyMemberLines(names, names.size(), *texts)) {
            lines.addWidget(denseLine(text, 2, lines.parentWidget()));
          }
        },
        rows);
    row->setObjectName(u"suggestion-"_s + suggestion.key);
    auto* check = new QCheckBox(row);
    check->setObjectName(u"suggestion-check-"_s + suggestion.key);
    check->setAccessibleName(suggestion.name);
    check->setChecked(ticked_.contains(suggestion.key));
    connect(check, &QCheckBox::toggled, this, [this, key = suggestion.key](bool on) { setTicked(key, on); });
    row->setLeading(check);
    checks_.emplace(suggestion.key, check);
    list->addWidget(row);
  }
  list->addStretch(1);
  scroll->setWidget(rows);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  backButton_ = tidyButton(u"tidy-suggestions-done"_s, backText(), view, true);
  connect(backButton_, &QPushButton::clicked, this, [this] {
    if (busy_) return;
    setStep(Step::preview);
    load();
  });
  buttons->addWidget(backButton_);
  column->addLayout(buttons);
  return view;
}

QWidget* PayeeTidyDialog::doneView() {
  const std::shared_ptr<const AppLocalizations> texts = l10nOf(this);
  const NumberMarks marks = container_.read(numberMarksProvider);
  const PayeeTidyOutcome outcome = outcome_.value_or(PayeeTidyOutcome{});
  auto* view = new QWidget(this);
  auto* column = new QVBoxLayout(view);
  column->setContentsMargins(0, 0, 0, 0);
  auto* headingRow = new QHBoxLayout();
  auto* icon = plainLabel(view);
  icon->setObjectName(u"tidy-done-icon"_s);
  icon->setPixmap(symbolIcon(Symbol::check, palette().color(QPalette::Highlight), 28).pixmap(28, 28));
  headingRow->addWidget(icon);
  QLabel* heading = textLabel(u"tidy-done"_s,
                              texts->payeesTidyDone(groupedNumber(outcome.payeesBefore, marks),
                                                    groupedNumber(outcome.payeesAfter, marks)),
                              view);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  headingRow->addWidget(heading, 1);
  column->addLayout(headingRow);
  column->addWidget(textLabel(u"tidy-done-body"_s,
                              texts->payeesTidyDoneBody(groupedNumber(outcome.transactionsChanged, marks)), view));
  column->addStretch(1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* close = tidyButton(u"tidy-close"_s, u"Close"_s, view, true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addWidget(close);
  column->addLayout(buttons);
  return view;
}

QFuture<void> showPayeeTidyDialog(QWidget* context, StateContainer& container) {
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  QFuture<void> future = closed->future();
  auto* dialog = new PayeeTidyDialog(container, context);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(dialog, &QDialog::finished, dialog, [closed] { closed->finish(); });
  dialog->open();
  return future;
}

}  // namespace pv
