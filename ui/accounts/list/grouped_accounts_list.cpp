#include "ui/accounts/list/grouped_accounts_list.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ledger/accounts/accounts_view_prefs.h"
#include "ui/accounts/accounts_navigation.h"
#include "ui/accounts/header/incomplete_rate_mark.h"
#include "ui/accounts/list/account_amount_label.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

const QString kAllSectionKey = QStringLiteral("all");

void markSelected(QWidget* widget, bool selected) {
  widget->setProperty("selected", selected);
  widget->setAutoFillBackground(true);
  widget->setBackgroundRole(selected ? QPalette::Highlight : QPalette::Window);
  widget->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::WindowText);
}

ListKey keyOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Down: return ListKey::down;
    case Qt::Key_Up: return ListKey::up;
    case Qt::Key_Return:
    case Qt::Key_Enter: return ListKey::enter;
    case Qt::Key_Left: return ListKey::left;
    case Qt::Key_Right: return ListKey::right;
    default: return ListKey::other;
  }
}

QStringList currencyCodes(const AccountsLedger& ledger, const std::vector<qint64>& ids) {
  QStringList codes;
  for (const qint64 id : ids) {
    const auto found = ledger.currenciesById.find(id);
    codes << (found != ledger.currenciesById.end() ? found->second.code : QStringLiteral("?"));
  }
  return codes;
}

// The label, the incomplete-rate line under it when some currency had no
// rate, and at the right the amount or the mixed text.
QWidget* figureRow(QWidget* parent, StateContainer& container, const QString& name, const QString& label, bool bold,
                   const QStringList& missingRates, const std::optional<Decimal>& amount, const MoneyStyle& style,
                   const std::optional<QString>& mixed, bool compact) {
  auto* row = new QWidget(parent);
  row->setObjectName(name);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, compact ? 2 : 6, 16, compact ? 2 : 6);
  auto* words = new QVBoxLayout;
  words->setSpacing(0);
  auto* title = plainLabel(label, row);
  if (bold) {
    QFont font = title->font();
    font.setBold(true);
    title->setFont(font);
  }
  words->addWidget(title);
  if (!missingRates.isEmpty()) {
    words->addWidget(new IncompleteRateMark(container, missingRates, row));
  }
  line->addLayout(words, 1);
  if (mixed.has_value()) {
    line->addWidget(plainLabel(*mixed, row));
  } else {
    line->addWidget(new AccountAmountLabel(container, amount.value_or(Decimal()), style, bold, compact, row));
  }
  return row;
}

}  // namespace

GroupedAccountsList::GroupedAccountsList(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("grouped-accounts-list"));
  setAccessibleName(QStringLiteral("grouped accounts"));
  setFocusPolicy(Qt::StrongFocus);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  // The folds live in the preferences: follow them.
  container_.observe(this, accountsViewPrefsProvider, [this](const AccountsViewPrefs&) { rebuildSoon(); });
}

GroupedAccountsList::~GroupedAccountsList() = default;

void GroupedAccountsList::setContent(AccountsLedger ledger, std::vector<AccountSection> sections,
                                     GroupedAccountsListConfig config) {
  ledger_ = std::move(ledger);
  sections_ = std::move(sections);
  const bool scrollChanged = config.scrollable != config_.scrollable || scroll_ == nullptr;
  config_ = std::move(config);
  if (scrollChanged) {
    delete scroll_;
    scroll_ = nullptr;
    if (config_.scrollable) {
      scroll_ = new QScrollArea(this);
      scroll_->setObjectName(QStringLiteral("grouped-accounts-scroll"));
      scroll_->setWidgetResizable(true);
      scroll_->setFrameShape(QFrame::NoFrame);
      scroll_->setFocusPolicy(Qt::NoFocus);
      layout_->addWidget(scroll_);
    }
  }
  rebuild();
}

std::set<QString> GroupedAccountsList::collapsedSet() const {
  const AccountsViewPrefs prefs = container_.read(accountsViewPrefsProvider);
  return config_.compact ? prefs.homeCollapsed : prefs.collapsed;
}

void GroupedAccountsList::rebuildSoon() {
  if (std::exchange(rebuildPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        rebuildPending_ = false;
        rebuild();
      },
      Qt::QueuedConnection);
}

void GroupedAccountsList::rebuild() {
  rebuildPending_ = false;
  const std::set<QString> collapsed = collapsedSet();
  stops_ = accountListStops(sections_, collapsed);
  stopOf_.clear();
  dragOf_.clear();
  widgetOf_.clear();
  zones_.clear();
  const int scrolled = scroll_ != nullptr ? scroll_->verticalScrollBar()->value() : 0;
  if (scroll_ != nullptr) {
    delete scroll_->takeWidget();
  } else {
    delete inner_;
  }
  inner_ = new QWidget;
  inner_->setObjectName(QStringLiteral("grouped-accounts-body"));
  inner_->setAcceptDrops(config_.onMoveAccount || config_.onMoveGroup);
  inner_->installEventFilter(this);
  auto* column = new QVBoxLayout(inner_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const bool movesAccounts = static_cast<bool>(config_.onMoveAccount);
  const bool movesGroups = static_cast<bool>(config_.onMoveGroup);

  const bool anyShown =
      std::any_of(sections_.begin(), sections_.end(), [](const AccountSection& s) { return !s.shown.empty(); });
  if (!anyShown && config_.emptyMessage.has_value()) {
    auto* message = plainLabel(*config_.emptyMessage, inner_);
    message->setObjectName(QStringLiteral("accounts-empty-message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    message->setForegroundRole(QPalette::PlaceholderText);
    message->setContentsMargins(16, 32, 16, 32);
    column->addWidget(message);
  } else {
    for (int i = 0; i < static_cast<int>(sections_.size()); ++i) {
      const AccountSection& section = sections_[static_cast<std::size_t>(i)];
      const bool all = section.key == kAllSectionKey;
      const std::optional<qint64> groupId =
          section.group.has_value() ? std::optional<qint64>(section.group->id) : std::nullopt;
      if (!all) {
        const QString stop = headerStopId(section.key);
        QWidget* header = sectionHeader(inner_, section, i, cursor_ == stop);
        column->addWidget(header);
        watchStop(header, stop);
        if (movesGroups && section.group.has_value()) {
          dragOf_[header] = AccountListDrag{AccountListDrag::Kind::group, section.group->id};
        }
        if (dropZoneExists(DropZone::Kind::header, movesAccounts, movesGroups)) {
          zones_.push_back({header, {DropZone::Kind::header, groupId, std::nullopt}, i});
        }
        if (collapsed.contains(section.key)) continue;
      }
      for (const Account& account : section.shown) {
        const QString stop = rowStopId(account.id);
        QWidget* row = config_.rowBuilder ? config_.rowBuilder(inner_, account, section, cursor_ == stop)
                                          : plainLabel(account.name, inner_);
        column->addWidget(row);
        watchStop(row, stop);
        if (movesAccounts && !all) {
          dragOf_[row] = AccountListDrag{AccountListDrag::Kind::account, account.id};
          zones_.push_back({row, {DropZone::Kind::row, groupId, account.id}, i});
        }
      }
      if (!all) {
        QWidget* total = totalRow(inner_, section);
        column->addWidget(total);
        if (movesAccounts) zones_.push_back({total, {DropZone::Kind::total, groupId, std::nullopt}, i});
      }
    }
  }
  column->addWidget(footer(inner_));
  if (config_.scrollable) column->addSpacing(kBottomRoom);
  column->addStretch();
  dropLine_ = new QFrame(inner_);
  dropLine_->setObjectName(QStringLiteral("accounts-drop-line"));
  dropLine_->setFixedHeight(2);
  dropLine_->setBackgroundRole(QPalette::Highlight);
  dropLine_->setAutoFillBackground(true);
  dropLine_->hide();

  if (scroll_ != nullptr) {
    scroll_->setWidget(inner_);
    scroll_->verticalScrollBar()->setValue(scrolled);
  } else {
    layout_->addWidget(inner_);
  }
}

QWidget* GroupedAccountsList::sectionHeader(QWidget* parent, const AccountSection& section, int index, bool selected) {
  (void)index;
  const std::shared_ptr<const AppLocalizations> catalogue = container_.read(liveCatalogueProvider);
  const bool collapsed = collapsedSet().contains(section.key);
  auto* band = new QFrame(parent);
  band->setObjectName(QStringLiteral("accounts-section-") + section.key);
  markSelected(band, selected);
  auto* line = new QHBoxLayout(band);
  line->setContentsMargins(8, config_.compact ? 2 : 6, 16, config_.compact ? 2 : 6);
  auto* chevron = new IconLabel(collapsed ? AppIcon::chevronRight : AppIcon::chevronDown, 16, band);
  chevron->setObjectName(QStringLiteral("accounts-section-chevron"));
  chevron->setAccessibleName(collapsed ? catalogue->accountsExpandSection(section.title)
                                       : catalogue->accountsCollapseSection(section.title));
  auto* title = plainLabel(band);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  title->setText(title->fontMetrics().elidedText(section.title, Qt::ElideRight, 320));
  title->setToolTip(plainAutoText(section.title));
  auto* count = new QLabel(QStringLiteral("(%1)").arg(section.shown.size()), band);
  count->setObjectName(QStringLiteral("accounts-section-count"));
  count->setForegroundRole(QPalette::PlaceholderText);
  line->addWidget(chevron);
  line->addWidget(title);
  line->addWidget(count);
  line->addStretch(1);
  if (section.mixedCurrencies) {
    line->addWidget(new QLabel(QStringLiteral("Mixed currencies"), band));
  } else {
    line->addWidget(
        new AccountAmountLabel(container_, section.total, ledger_.sectionStyle(section), false, config_.compact, band));
  }
  if (config_.headerMenu) {
    if (QWidget* menu = config_.headerMenu(band, section)) line->addWidget(menu);
  }
  return band;
}

QWidget* GroupedAccountsList::totalRow(QWidget* parent, const AccountSection& section) {
  const std::vector<qint64> fallbacks(section.fallbackCurrencyIds.begin(), section.fallbackCurrencyIds.end());
  return figureRow(parent, container_, QStringLiteral("accounts-total-") + section.key, QStringLiteral("Total"), true,
                   currencyCodes(ledger_, fallbacks), section.total, ledger_.sectionStyle(section),
                   section.mixedCurrencies ? std::optional<QString>(QStringLiteral("Mixed currencies")) : std::nullopt,
                   config_.compact);
}

QWidget* GroupedAccountsList::footer(QWidget* parent) {
  const NetWorthSummary& summary = ledger_.summary;
  const MoneyStyle& style = ledger_.figureStyle();
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("accounts-footer"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* divider = new QFrame(box);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  if (summary.total.has_value()) {
    column->addWidget(figureRow(box, container_, QStringLiteral("accounts-footer-assets"), QStringLiteral("Assets"),
                                false, {}, summary.assets, style, std::nullopt, config_.compact));
    column->addWidget(figureRow(box, container_, QStringLiteral("accounts-footer-liabilities"),
                                QStringLiteral("Liabilities"), false, {}, summary.liabilities, style, std::nullopt,
                                config_.compact));
  }
  column->addWidget(figureRow(
      box, container_, QStringLiteral("accounts-footer-total"), QStringLiteral("Total"), true,
      summary.converted ? currencyCodes(ledger_, summary.fallbackCurrencies) : QStringList(), summary.total, style,
      summary.total.has_value() ? std::nullopt : std::optional<QString>(QStringLiteral("Mixed currencies")),
      config_.compact));
  return box;
}

void GroupedAccountsList::watchStop(QWidget* widget, const QString& stopId) {
  stopOf_[widget] = stopId;
  widgetOf_[stopId] = widget;
  widget->installEventFilter(this);
}

void GroupedAccountsList::moveCursor(const QString& stopId) {
  // Restyled in place: a press must not lose the widget it landed on.
  if (cursor_.has_value()) {
    if (const auto old = widgetOf_.find(*cursor_); old != widgetOf_.end()) markSelected(old->second, false);
  }
  cursor_ = stopId;
  const auto found = widgetOf_.find(stopId);
  if (found == widgetOf_.end()) return;
  markSelected(found->second, true);
  if (scroll_ == nullptr) return;
  QPointer<QWidget> target = found->second;
  // After the next layout, and only while the list is shown.
  QTimer::singleShot(0, this, [this, target] {
    if (target == nullptr || scroll_ == nullptr || !isVisible()) return;
    scroll_->ensureWidgetVisible(target, 0, 0);
  });
}

void GroupedAccountsList::setCollapsed(const QString& sectionKey, bool collapsed) {
  container_.controller(accountsViewPrefsProvider).setCollapsed(sectionKey, collapsed, config_.compact);
}

void GroupedAccountsList::keyPressEvent(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::keyPressEvent(event);
  const std::set<QString> collapsed = collapsedSet();
  const ListKeyOutcome outcome = listKeyOutcome(stops_, sections_, collapsed, cursor_, keyOf(*event));
  if (!outcome.handled) return QWidget::keyPressEvent(event);
  event->accept();
  if (outcome.cursor.has_value() && outcome.cursor != cursor_) moveCursor(*outcome.cursor);
  if (outcome.section.has_value()) setCollapsed(*outcome.section, outcome.collapse);
  if (outcome.openAccount.has_value()) openAccountRegister(container_, *outcome.openAccount);
}

bool GroupedAccountsList::eventFilter(QObject* watched, QEvent* event) {
  if (watched == inner_) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const std::optional<AccountListDrag> dragged =
            decodeAccountListDrag(drag->mimeData()->data(QString::fromLatin1(kAccountListDragMime)));
        const Zone* zone = zoneAt(drag->position().toPoint());
        const bool takes = dragged.has_value() && zone != nullptr &&
                           dropAccepted(*dragged, zone->zone, static_cast<bool>(config_.onMoveAccount),
                                        static_cast<bool>(config_.onMoveGroup));
        if (takes) {
          drag->acceptProposedAction();
          dropLine_->setGeometry(0, zone->widget->y(), inner_->width(), 2);
          dropLine_->show();
          dropLine_->raise();
        } else {
          drag->ignore();
          dropLine_->hide();
        }
        return true;
      }
      case QEvent::DragLeave:
        dropLine_->hide();
        return true;
      case QEvent::Drop: {
        auto* dropped = static_cast<QDropEvent*>(event);
        dropLine_->hide();
        const std::optional<AccountListDrag> dragged =
            decodeAccountListDrag(dropped->mimeData()->data(QString::fromLatin1(kAccountListDragMime)));
        const Zone* zone = zoneAt(dropped->position().toPoint());
        if (dragged.has_value() && zone != nullptr) {
          const Zone target = *zone;
          // The move may rebuild the list: not while its drop event runs.
          QTimer::singleShot(0, this, [this, d = *dragged, target] { drop(d, target.zone, target.section); });
          dropped->acceptProposedAction();
        }
        return true;
      }
      default:
        return false;
    }
  }
  const auto stop = stopOf_.find(watched);
  if (stop == stopOf_.end()) return false;
  auto* widget = static_cast<QWidget*>(watched);
  if (event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    if (press->button() == Qt::LeftButton) pressAt_ = press->position().toPoint();
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    if (cursor_ != stop->second) moveCursor(stop->second);
  } else if (event->type() == QEvent::MouseMove && pressAt_.has_value()) {
    auto* move = static_cast<QMouseEvent*>(event);
    const auto drag = dragOf_.find(watched);
    if (drag != dragOf_.end() &&
        (move->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
      pressAt_.reset();
      QString label;
      const QString stopId = stop->second;
      if (drag->second.kind == AccountListDrag::Kind::group) {
        const auto section = std::find_if(sections_.begin(), sections_.end(), [&](const AccountSection& s) {
          return s.group.has_value() && s.group->id == drag->second.id;
        });
        label = section != sections_.end() ? section->title : QString();
      } else {
        const auto account = std::find_if(ledger_.accounts.begin(), ledger_.accounts.end(),
                                          [&](const Account& a) { return a.id == drag->second.id; });
        label = account != ledger_.accounts.end() ? account->name : QString();
      }
      startDrag(widget, drag->second, label);
      return true;
    }
  } else if (event->type() == QEvent::MouseButtonRelease) {
    const bool tapped = pressAt_.has_value();
    pressAt_.reset();
    // A tap anywhere on a header folds or unfolds its section.
    if (tapped && stop->second.startsWith(QStringLiteral("h:"))) {
      const QString key = stop->second.mid(2);
      setCollapsed(key, !collapsedSet().contains(key));
    }
  }
  return false;
}

void GroupedAccountsList::startDrag(QWidget* source, const AccountListDrag& drag, const QString& label) {
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kAccountListDragMime), encodeAccountListDrag(drag));
  auto* qdrag = new QDrag(source);
  qdrag->setMimeData(mime);
  // A raised card with the label under the pointer.
  const QFontMetrics metrics(font());
  QPixmap card(metrics.horizontalAdvance(label) + 24, metrics.height() + 16);
  card.fill(Qt::transparent);
  {
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRoundedRect(card.rect().adjusted(0, 0, -1, -1), 8, 8);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(card.rect(), Qt::AlignCenter, label);
  }
  qdrag->setPixmap(card);
  QPointer<QWidget> faded = source;
  auto* effect = new QGraphicsOpacityEffect(source);
  effect->setOpacity(0.4);
  source->setGraphicsEffect(effect);
  qdrag->exec(Qt::MoveAction);
  if (faded != nullptr) faded->setGraphicsEffect(nullptr);
}

const GroupedAccountsList::Zone* GroupedAccountsList::zoneAt(const QPoint& innerPos) const {
  for (const Zone& zone : zones_) {
    if (zone.widget->geometry().contains(innerPos)) return &zone;
  }
  return nullptr;
}

bool GroupedAccountsList::drop(const AccountListDrag& drag, const DropZone& zone, int section) {
  const bool movesAccounts = static_cast<bool>(config_.onMoveAccount);
  const bool movesGroups = static_cast<bool>(config_.onMoveGroup);
  if (section < 0 || section >= static_cast<int>(sections_.size())) return false;
  if (!dropAccepted(drag, zone, movesAccounts, movesGroups)) return false;
  if (drag.kind == AccountListDrag::Kind::account) {
    const auto account = std::find_if(ledger_.accounts.begin(), ledger_.accounts.end(),
                                      [&](const Account& a) { return a.id == drag.id; });
    if (account == ledger_.accounts.end()) return false;
    const AccountSection target = sections_[static_cast<std::size_t>(section)];
    const Account moved = *account;
    config_.onMoveAccount(moved, target, zone.kind == DropZone::Kind::row ? zone.rowAccountId : std::nullopt);
    return true;
  }
  const auto group =
      std::find_if(ledger_.groups.begin(), ledger_.groups.end(), [&](const AccountGroup& g) { return g.id == drag.id; });
  if (group == ledger_.groups.end()) return false;
  const AccountGroup moved = *group;
  config_.onMoveGroup(moved, zone.sectionGroupId);
  return true;
}

}  // namespace pv
