#include "ui/split/splits_home_view.h"

#include <QAction>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "split/model/split_expense.h"
#include "split/records/split_store.h"
#include "split/state/split_number_marks.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/split/balances_view.h"
#include "ui/split/split_sheet.h"

namespace pv {

namespace {

const QString kMe = QString::fromUtf16(kSplitMe);

QDate localDay(SplitMoment moment) {
  const qint64 micros = moment.micros();
  const qint64 millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  return QDateTime::fromMSecsSinceEpoch(millis).date();
}

// One split: a press opens it, "Delete…" in its context menu asks to delete
// it, and its share button runs the share action, disabled until it ends.
class SplitRow final : public QFrame {
 public:
  SplitRow(const SplitExpense& expense, const SplitStore& store, const SplitsHomeInputs& inputs,
           StateContainer& state, std::function<void()> open, std::function<void()> remove, QWidget* parent)
      : QFrame(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("split-") + expense.uid);
    setCursor(Qt::PointingHandCursor);
    auto* line = new QHBoxLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(Symbol::textLines, palette().color(QPalette::WindowText), 24).pixmap(24, 24));
    line->addWidget(icon);
    auto* texts = new QVBoxLayout();
    QLabel* title = plainLabel(splitRowTitle(expense), this);
    title->setObjectName(QStringLiteral("split-title"));
    texts->addWidget(title);
    QLabel* subtitle = plainLabel(splitRowSubtitle(expense, store, inputs.dayFormatter), this);
    subtitle->setObjectName(QStringLiteral("split-subtitle"));
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    QLabel* total = plainLabel(formatSplitAmount(expense.total, expense.currency,
                                                 state.read(splitNumberMarksProvider).marks, expense.minorUnitDigits),
                               this);
    total->setObjectName(QStringLiteral("split-total"));
    QFont semiBold = total->font();
    semiBold.setWeight(QFont::DemiBold);
    total->setFont(semiBold);
    line->addWidget(total);
    share_ = new QToolButton(this);
    share_->setObjectName(QStringLiteral("share-split-") + expense.uid);
    share_->setIcon(symbolIcon(Symbol::share, palette().color(QPalette::ButtonText)));
    share_->setToolTip(QStringLiteral("Share this split"));
    share_->setAutoRaise(true);
    line->addWidget(share_);
    connect(share_, &QToolButton::clicked, this, [this, expense, &state, share = inputs.actions.share] {
      if (sharing_ || !share) return;
      sharing_ = true;
      share_->setEnabled(false);
      whenFinished(this, share(state, window(), expense), [this](const QFuture<void>&) {
        sharing_ = false;
        share_->setEnabled(true);
      });
    });

    auto* deleting = new QAction(this);
    deleting->setObjectName(QStringLiteral("delete-split-") + expense.uid);
    setLiteralText(*deleting, QStringLiteral("Delete…"));
    connect(deleting, &QAction::triggered, this, [remove = std::move(remove)] { remove(); });
    addAction(deleting);
    setContextMenuPolicy(Qt::ActionsContextMenu);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      // Out of the click, which may end with this row.
      QMetaObject::invokeMethod(this, [open = open_] { open(); }, Qt::QueuedConnection);
    }
    QFrame::mouseReleaseEvent(event);
  }

 private:
  std::function<void()> open_;
  QToolButton* share_ = nullptr;
  bool sharing_ = false;
};

void discard(QWidget* widget) {
  for (QObject* child : widget->findChildren<QObject*>()) child->setObjectName(QString());
  widget->setObjectName(QString());
  widget->hide();
  widget->deleteLater();
}

}  // namespace

QString splitRowTitle(const SplitExpense& expense) {
  if (expense.description && !expense.description->trimmed().isEmpty()) return *expense.description;
  return QStringLiteral("Split");
}

QString splitRowSubtitle(const SplitExpense& expense, const SplitStore& store,
                         const std::function<QString(const QDate&)>& dayFormatter) {
  QStringList parts;
  if (expense.occurredAt && dayFormatter) parts.append(dayFormatter(localDay(*expense.occurredAt)));
  QStringList others;
  for (const QString& key : expense.participantIds) {
    if (key != kMe) others.append(store.nameOf(key));
  }
  if (!others.isEmpty()) parts.append(QStringLiteral("with ") + others.join(QStringLiteral(", ")));
  return parts.join(QStringLiteral(" · "));
}

SplitsList::SplitsList(StateContainer& state, std::shared_ptr<SplitStore> store, SplitsHomeInputs inputs,
                       QWidget* parent)
    : QWidget(parent), state_(state), store_(std::move(store)), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("splits-list"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  layout->addWidget(stack_);

  auto* empty = new QWidget(stack_);
  empty->setObjectName(QStringLiteral("splits-empty"));
  auto* column = new QVBoxLayout(empty);
  column->addStretch(1);
  auto* picture = new QLabel(empty);
  picture->setObjectName(QStringLiteral("splits-empty-icon"));
  picture->setPixmap(symbolIcon(Symbol::split, palette().color(QPalette::Mid), 48).pixmap(48, 48));
  column->addWidget(picture, 0, Qt::AlignHCenter);
  QLabel* heading = plainLabel(QStringLiteral("Split a bill with friends"), empty);
  heading->setObjectName(QStringLiteral("splits-empty-title"));
  QFont headline = heading->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.4);
  heading->setFont(headline);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  QLabel* body = plainLabel(QStringLiteral("Add people by name — no accounts needed. When you're ready, Share sends "
                                           "them a link to join; no phone number or email required."),
                            empty);
  body->setObjectName(QStringLiteral("splits-empty-message"));
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignHCenter);
  body->setMaximumWidth(420);
  QFont small = body->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  body->setFont(small);
  column->addWidget(body, 0, Qt::AlignHCenter);
  column->addStretch(1);
  stack_->addWidget(empty);

  auto* scroll = new QScrollArea(stack_);
  scroll->setObjectName(QStringLiteral("splits-rows"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  rows_ = new QWidget(scroll);
  rowColumn_ = new QVBoxLayout(rows_);
  rowColumn_->setContentsMargins(0, 0, 0, 0);
  rowColumn_->setSpacing(0);
  scroll->setWidget(rows_);
  stack_->addWidget(scroll);

  newSplit_ = new QPushButton(this);
  newSplit_->setObjectName(QStringLiteral("new-split"));
  setLiteralText(*newSplit_, QStringLiteral("New split"));
  newSplit_->setIcon(symbolIcon(Symbol::split, palette().color(QPalette::ButtonText)));
  newSplit_->setMinimumHeight(40);
  connect(newSplit_, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });

  listener_ = store_->addListener([this] { scheduleRefresh(); });
  marksWatch_ = std::make_unique<StateSubscription>(
      state_.listen(splitNumberMarksProvider,
                    [this](const SplitNumberMarks*, const SplitNumberMarks&) { scheduleRefresh(); }));
  refresh();
}

SplitsList::~SplitsList() { store_->removeListener(listener_); }

void SplitsList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeNewButton();
}

void SplitsList::placeNewButton() {
  newSplit_->adjustSize();
  newSplit_->move(width() - newSplit_->width() - 16, height() - newSplit_->height() - 16);
  newSplit_->raise();
}

void SplitsList::scheduleRefresh() {
  if (std::exchange(refreshPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        refreshPending_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void SplitsList::refresh() {
  while (QLayoutItem* item = rowColumn_->takeAt(0)) {
    if (QWidget* widget = item->widget()) discard(widget);
    delete item;
  }
  const std::vector<SplitExpense> expenses = store_->expenses();
  if (expenses.empty()) {
    stack_->setCurrentIndex(0);
    placeNewButton();
    return;
  }
  for (const SplitExpense& expense : expenses) {
    const QString uid = expense.uid;
    rowColumn_->addWidget(new SplitRow(
        expense, *store_, inputs_, state_, [this, expense] { openEditor(expense); },
        [this, uid] {
          // Out of the action, which the redraw may take along.
          QMetaObject::invokeMethod(this, [this, uid] { confirmDelete(uid); }, Qt::QueuedConnection);
        },
        rows_));
  }
  // Room after the last row so that "New split" never covers it.
  rowColumn_->addSpacing(88);
  rowColumn_->addStretch(1);
  stack_->setCurrentIndex(1);
  placeNewButton();
}

void SplitsList::openEditor(const std::optional<SplitExpense>& editing) {
  if (std::exchange(editing_, true)) return;
  SplitSheetInputs inputs;
  inputs.editing = editing;
  inputs.initialCurrency = inputs_.defaultCurrency;
  whenFinished(this, SplitSheet::show(state_, this, store_, std::move(inputs)),
               [this](const QFuture<std::optional<SplitExpense>>&) { editing_ = false; });
}

void SplitsList::confirmDelete(const QString& uid) {
  auto* box = new QMessageBox(this);
  box->setObjectName(QStringLiteral("split-delete-question"));
  box->setWindowTitle(QStringLiteral("Delete this split?"));
  setPlainTexts(*box, QStringLiteral("Balances will recompute without it."));
  QPushButton* cancel = box->addButton(literalText(QStringLiteral("Cancel")), QMessageBox::RejectRole);
  cancel->setObjectName(QStringLiteral("split-delete-cancel"));
  QPushButton* remove = box->addButton(literalText(QStringLiteral("Delete")), QMessageBox::AcceptRole);
  remove->setObjectName(QStringLiteral("split-delete-confirm"));
  box->setDefaultButton(remove);
  box->setEscapeButton(cancel);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QMessageBox::finished, this, [this, box, remove, uid] {
    if (box->clickedButton() != remove) return;
    whenFinished(this, store_->deleteExpense(uid), [this](const QFuture<void>& ended) {
      if (holdsValue(ended)) return;
      // The store keeps the split, so it stays listed.
      if (SnackBarHost* host = nearestSnackBarHost(this)) {
        (void)showFailureSnackBarOnce(*host, classifyFault(failureOf(ended)).message());
      }
    });
  });
  box->open();
}

SplitsHomeView::SplitsHomeView(StateContainer& state, std::shared_ptr<SplitStore> store, SplitsHomeInputs inputs,
                               QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("splits-home"));
  auto* column = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addStretch(1);
  auto* redeem = new QPushButton(this);
  redeem->setObjectName(QStringLiteral("redeem-invite"));
  setLiteralText(*redeem, QStringLiteral("Redeem invite"));
  redeem->setIcon(symbolIcon(Symbol::link, palette().color(QPalette::ButtonText)));
  redeem->setFlat(true);
  redeem->setEnabled(static_cast<bool>(inputs.actions.redeem));
  connect(redeem, &QPushButton::clicked, this, [this, &state, action = inputs.actions.redeem] {
    if (action) (void)action(state, window());
  });
  top->addWidget(redeem);
  column->addLayout(top);

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("splits-tabs"));
  const int skipped = inputs.skippedRows;
  tabs_->addTab(new SplitsList(state, store, std::move(inputs), tabs_), QStringLiteral("Splits"));
  tabs_->addTab(new BalancesView(state, std::move(store), skipped, tabs_), QStringLiteral("Balances"));
  column->addWidget(tabs_, 1);
}

}  // namespace pv
