#include "ui/accounts/rows/account_row.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPromise>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/platform/launch_url.h"
#include "app/state/database_provider.h"
#include "app/state/platform_values.h"
#include "app/state/shell_values.h"
#include "app/state/state_container.h"
#include "app/state/undo_stack.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "database/schema/web_address.h"
#include "ledger/accounts/account_actions.h"
#include "ui/accounts/accounts_navigation.h"
#include "ui/accounts/page/accounts_page_state.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/elided_lines_label.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/rounded_label.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

namespace {

const QString kMask = QStringLiteral("\u2022\u2022\u2022\u2022");
constexpr double kTitleSize = 16;
constexpr double kSmallSize = 12;
constexpr double kLineHeight = 1.3;

QString trimmedOrEmpty(const std::optional<QString>& text) { return text.value_or(QString()).trimmed(); }

void showFailure(const QPointer<SnackBarHost>& host, const QString& message) {
  if (host != nullptr) showFailureSnackBarOnce(*host, message);
}

QString faultText(const std::exception_ptr& error) { return classifyFault(error).message(); }

QToolButton* iconButton(QWidget* parent, const QString& name, AppIcon icon, const QString& label) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setIcon(appIcon(icon, QPalette::ButtonText));
  button->setToolTip(label);
  button->setAccessibleName(label);
  button->setAutoRaise(true);
  button->setFixedHeight(26);
  return button;
}

}  // namespace

QString maskAccountNumber(const QString& number) {
  return number.size() > 4 ? kMask + number.right(4) : kMask;
}

std::optional<QString> resolveLoginUrl(const Account& account, const Bank* bank) {
  const QString own = trimmedOrEmpty(account.loginUrl);
  if (!own.isEmpty()) return own;
  if (bank != nullptr) {
    const QString site = bank->website.trimmed();
    if (!site.isEmpty()) return site;
  }
  return std::nullopt;
}

AccountRowLayout chooseAccountRowLayout(const AccountRowMeasure& m, double width) {
  if (m.imported || m.hasAvailable) return AccountRowLayout::stacked;
  const double tall = kTitleSize * m.textScale * kLineHeight +
                      (m.figureLines - 1) * (kSmallSize * m.textScale * kLineHeight);
  if (tall > 52 + m.density) return AccountRowLayout::stacked;
  if (m.widestFigure + 4 + 26 * m.buttons + 56 > width - 32) return AccountRowLayout::stacked;
  return AccountRowLayout::wide;
}

double stackedFigureWidth(double titleWidth, int iconButtons, qint64 importedCount, const QFont& nameFont) {
  double reserved = 48;
  if (importedCount >= 1) {
    reserved = std::max(reserved, QFontMetricsF(nameFont).horizontalAdvance(
                                      QStringLiteral(" (%1)").arg(importedCount)) + 1);
  }
  return std::max(0.0, titleWidth - 4 - 40 * iconButtons - 26 - reserved);
}

AccountRow::AccountRow(StateContainer& container, AccountRowInputs inputs, QWidget* parent)
    : QWidget(parent), container_(container), inputs_(std::move(inputs)), revealed_(inputs_.numberRevealed) {
  const Account& account = inputs_.account;
  const AccountsLedger& ledger = *inputs_.ledger;
  setObjectName(QStringLiteral("accounts-row-") + QString::number(account.id));
  setAccessibleName(account.name);
  // Laid out for the width it is given, never widening the list.
  setMinimumWidth(1);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setProperty("selected", inputs_.selected);
  setAutoFillBackground(true);
  setBackgroundRole(inputs_.selected ? QPalette::Highlight : QPalette::Window);
  if (account.isClosed) {
    auto* faded = new QGraphicsOpacityEffect(this);
    faded->setOpacity(kClosedOpacity);
    setGraphicsEffect(faded);
  }
  if (const auto found = ledger.importedCounts.find(account.id); found != ledger.importedCounts.end()) {
    imported_ = found->second;
  }
  if (account.bankId.has_value()) {
    if (const auto found = ledger.banksById.find(*account.bankId); found != ledger.banksById.end()) {
      bank_ = &found->second;
    }
  }
  loginUrl_ = resolveLoginUrl(account, bank_);

  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  const MoneyStyle& style = ledger.styleOf(account);
  const auto balanceAt = ledger.balances.find(account.id);
  const Decimal balance = balanceAt != ledger.balances.end() ? balanceAt->second : account.initialBalance;
  const QString written = style.format(balance);
  figures_.push_back({written, written, true, balance.isNegative(), QStringLiteral("account-row-balance")});
  if (const auto cash = ledger.cashBalances.find(account.id); cash != ledger.cashBalances.end()) {
    const QString amount = style.format(cash->second);
    figures_.push_back({amount, words->accountsCashLine(amount), false, false, QStringLiteral("account-row-cash")});
  }
  if (inputs_.showAvailable) {
    if (const std::optional<Decimal> available = availableBalance(balance, account.balanceLimit)) {
      const QString amount = style.format(*available);
      figures_.push_back(
          {amount, words->accountsAvailableLine(amount), false, false, QStringLiteral("account-row-available")});
    }
  }
  if (ledger.showsEquivalent(account)) {
    const Decimal* value = ledger.summary.valueOf(account.id);
    const QString amount = ledger.figureStyle().format(value != nullptr ? *value : Decimal());
    figures_.push_back(
        {amount, QStringLiteral("\u2248 ") + amount, false, false, QStringLiteral("account-row-equivalent")});
  }
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  build(width());
}

AccountRow::~AccountRow() = default;

double AccountRow::textScale() const {
  const double base = QApplication::font().pointSizeF();
  const double own = font().pointSizeF();
  return base > 0 && own > 0 ? own / base : 1.0;
}

QFont AccountRow::titleFont() const {
  QFont f = font();
  f.setPixelSize(qRound(kTitleSize * textScale()));
  return f;
}

QFont AccountRow::smallFont() const {
  QFont f = font();
  f.setPixelSize(qRound(kSmallSize * textScale()));
  return f;
}

AccountRowMeasure AccountRow::measure() const {
  AccountRowMeasure m;
  m.figureLines = static_cast<int>(figures_.size());
  m.imported = imported_ > 0;
  m.hasAvailable = std::any_of(figures_.begin(), figures_.end(),
                               [](const Figure& f) { return f.name == QStringLiteral("account-row-available"); });
  for (const Figure& figure : figures_) {
    m.widestFigure =
        std::max(m.widestFigure, QFontMetricsF(figure.title ? titleFont() : smallFont()).horizontalAdvance(figure.text));
  }
  m.buttons = loginUrl_.has_value() ? 4 : 3;
  m.textScale = textScale();
  return m;
}

void AccountRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (width() != builtWidth_) build(width());
}

void AccountRow::build(double width) {
  builtWidth_ = width;
  const AccountRowLayout chosen = chooseAccountRowLayout(measure(), width);
  layout_ = chosen;
  setProperty("layout", chosen == AccountRowLayout::wide ? QStringLiteral("wide") : QStringLiteral("stacked"));
  delete content_;
  content_ = new QWidget(this);
  content_->setObjectName(QStringLiteral("account-row-content"));
  auto* line = new QHBoxLayout(content_);
  line->setContentsMargins(16, 6, 8, 6);
  auto* avatar = new RoundedLabel(QPalette::Midlight, 20, content_);
  avatar->setTextFormat(Qt::PlainText);
  avatar->setText(inputs_.account.name.isEmpty() ? QStringLiteral("?") : inputs_.account.name.left(1).toUpper());
  avatar->setObjectName(QStringLiteral("account-row-avatar"));
  avatar->setAlignment(Qt::AlignCenter);
  avatar->setFixedSize(40, 40);
  line->addWidget(avatar);
  line->addWidget(nameBlock(content_), 1);

  const int iconButtons = loginUrl_.has_value() ? 3 : 2;
  std::optional<double> maxWidth;
  if (chosen == AccountRowLayout::stacked) {
    // The title is the row less the avatar and the margins.
    maxWidth = stackedFigureWidth(width - 16 - 8 - 40 - 16, iconButtons, imported_, font());
  }
  auto* figures = new QVBoxLayout;
  figures->setSpacing(0);
  for (const Figure& figure : figures_) figures->addWidget(figureLabel(content_, figure, maxWidth), 0, Qt::AlignRight);
  line->addLayout(figures);
  line->addSpacing(4);
  addButtons(content_, line, chosen == AccountRowLayout::stacked ? 40 : 0);
  if (chosen == AccountRowLayout::stacked && (bank_ != nullptr || !inputs_.account.number.trimmed().isEmpty())) {
    content_->setMinimumHeight(72);
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(content_);
}

QWidget* AccountRow::nameBlock(QWidget* parent) {
  const Account& account = inputs_.account;
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* title = new QHBoxLayout;
  auto* name = new ElidedLinesLabel(account.name, block);
  name->setObjectName(QStringLiteral("account-row-name"));
  name->setMinimumWidth(0);
  name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  title->addWidget(name, 1);
  if (imported_ > 0) {
    auto* count = new QLabel(QStringLiteral(" (%1)").arg(imported_), block);
    count->setObjectName(QStringLiteral("account-row-imported"));
    title->addWidget(count);
  }
  column->addLayout(title);
  const QString number = account.number.trimmed();
  if (bank_ != nullptr || !number.isEmpty()) {
    auto* subtitle = new QHBoxLayout;
    subtitle->setSpacing(0);
    if (bank_ != nullptr) {
      auto* bank = new ElidedLinesLabel(bank_->name, block);
      bank->setObjectName(QStringLiteral("account-row-bank"));
      // Its whole width when there is room, down to none when there is not.
      bank->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
      bank->setFont(smallFont());
      bank->setForegroundRole(inputs_.selected ? QPalette::Highlight : QPalette::PlaceholderText);
      subtitle->addWidget(bank);
    }
    if (bank_ != nullptr && !number.isEmpty()) subtitle->addWidget(new QLabel(QStringLiteral(" \u00B7 "), block));
    if (!number.isEmpty()) {
      const QString full = account.number;
      auto* shown = plainLabel(revealed_ ? full : maskAccountNumber(full), block);
      shown->setObjectName(QStringLiteral("account-row-number"));
      subtitle->addWidget(shown);
      auto* eye = iconButton(block, QStringLiteral("account-row-reveal"),
                             revealed_ ? AppIcon::eyeOff : AppIcon::eye,
                             revealed_ ? QStringLiteral("Hide account number") : QStringLiteral("Show account number"));
      QObject::connect(eye, &QToolButton::clicked, this, [this] {
        revealed_ = !revealed_;
        if (inputs_.onNumberRevealed) inputs_.onNumberRevealed(revealed_);
        // Rebuilt after the click has returned.
        QMetaObject::invokeMethod(this, [this] { build(width()); }, Qt::QueuedConnection);
      });
      subtitle->addWidget(eye);
    }
    subtitle->addStretch(1);
    column->addLayout(subtitle);
  }
  return block;
}

QWidget* AccountRow::figureLabel(QWidget* parent, const Figure& figure, std::optional<double> maxWidth) {
  const QFont font = figure.title ? titleFont() : smallFont();
  auto styled = [&](QLabel* label) {
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (figure.negative) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
      label->setPalette(palette);
    } else if (!figure.title) {
      label->setForegroundRole(QPalette::PlaceholderText);
    }
    return label;
  };
  const QFontMetricsF metrics(font);
  const qsizetype at = figure.text.indexOf(figure.amount);
  if (!maxWidth.has_value() || metrics.horizontalAdvance(figure.text) <= *maxWidth || at < 0) {
    auto* label = styled(plainLabel(figure.text, parent));
    label->setObjectName(figure.name);
    return label;
  }
  // Too wide: split around the amount so that it stays whole.
  auto* box = new QWidget(parent);
  box->setObjectName(figure.name);
  box->setAccessibleName(figure.text);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const QStringList parts{figure.text.left(at).trimmed(), figure.amount,
                          figure.text.mid(at + figure.amount.size()).trimmed()};
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    auto* label = styled(plainLabel(part, box));
    label->setObjectName(figure.name + QStringLiteral("-part"));
    // Scaled down to fit its column.
    const double natural = metrics.horizontalAdvance(part);
    if (natural > *maxWidth && *maxWidth > 0) {
      QFont smaller = font;
      smaller.setPixelSize(std::max(6, static_cast<int>(font.pixelSize() * (*maxWidth / natural))));
      label->setFont(smaller);
    }
    column->addWidget(label, 0, Qt::AlignRight);
  }
  return box;
}

void AccountRow::addButtons(QWidget* parent, QHBoxLayout* line, int slot) {
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  auto place = [&](QToolButton* button) {
    if (slot > 0) button->setFixedWidth(slot);
    line->addWidget(button);
  };
  if (loginUrl_.has_value()) {
    auto* login = iconButton(parent, QStringLiteral("account-row-login"), AppIcon::openExternal,
                             QStringLiteral("Open login page"));
    QObject::connect(login, &QToolButton::clicked, this, [this] { openLoginPage(); });
    place(login);
  }
  auto* edit = iconButton(parent, QStringLiteral("account-row-edit"), AppIcon::edit,
                          QStringLiteral("Edit account"));
  QObject::connect(edit, &QToolButton::clicked, this, [this] { openEdit(); });
  place(edit);
  auto* bin = iconButton(parent, QStringLiteral("account-row-delete"), AppIcon::delete_,
                         QStringLiteral("Delete account"));
  QObject::connect(bin, &QToolButton::clicked, this, [this] { deleteWithUndo(); });
  place(bin);

  auto* more = iconButton(parent, QStringLiteral("account-row-menu"), AppIcon::more,
                          QStringLiteral("Show menu"));
  more->setPopupMode(QToolButton::InstantPopup);
  more->setFixedWidth(26);
  auto* menu = new QMenu(more);
  menu->setObjectName(QStringLiteral("account-row-menu-list"));
  auto add = [&](const QString& name, const QString& text, std::function<void()> run) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    QObject::connect(action, &QAction::triggered, this, [this, run = std::move(run)] {
      // The row may be rebuilt by what the entry does: not inside its signal.
      QMetaObject::invokeMethod(this, run, Qt::QueuedConnection);
    });
  };
  const qint64 id = inputs_.account.id;
  add(QStringLiteral("account-row-open-register"), QStringLiteral("Open register"),
      [this, id] { openAccountRegister(container_, id); });
  if (imported_ > 0) {
    add(QStringLiteral("account-row-accept"), QStringLiteral("Accept imported transactions"),
        [this] { acceptImported(); });
  }
  if (inputs_.moveToGroup) {
    add(QStringLiteral("account-row-move"), QStringLiteral("Move to group\u2026"),
        [this] { inputs_.moveToGroup(inputs_.account); });
  }
  add(QStringLiteral("account-row-close"),
      inputs_.account.isClosed ? QStringLiteral("Reopen account") : QStringLiteral("Close account"),
      [this] { toggleClosed(); });
  more->setMenu(menu);
  line->addWidget(more);
  (void)words;
}

void AccountRow::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QWidget::mousePressEvent(event);
}

void AccountRow::mouseReleaseEvent(QMouseEvent* event) {
  const bool tap = std::exchange(pressed_, false) && event->button() == Qt::LeftButton &&
                   rect().contains(event->position().toPoint());
  QWidget::mouseReleaseEvent(event);
  if (tap) QMetaObject::invokeMethod(this, [this] { openEdit(); }, Qt::QueuedConnection);
}

void AccountRow::openEdit() {
  if (const std::shared_ptr<AccountFormOpener> opener = container_.read(accountFormOpenerProvider)) {
    opener->openEditAccount(container_, this, inputs_.account);
  }
}

void AccountRow::openLoginPage() {
  if (!loginUrl_.has_value()) return;
  const QString target = *loginUrl_;
  QPointer<SnackBarHost> host = nearestSnackBarHost(this);
  const QString failed = container_.read(liveCatalogueProvider)->accountsOpenLoginFailed(target);
  auto refuse = [host, failed] {
    if (host == nullptr) return;
    SnackBarContent content;
    content.message = failed;
    content.showCloseIcon = true;
    content.duration = std::chrono::milliseconds(4000);
    host->show(content);
  };
  // Only a plain web address is ever handed to the opener.
  const std::optional<QUrl> url = openableWebAddress(target);
  if (!url.has_value()) return refuse();
  whenFinished(launchUrlReportingFailure(url->toString()), [refuse](const QFuture<bool>& done) {
    bool opened = false;
    try {
      opened = done.result();
    } catch (...) {
    }
    if (!opened) refuse();
  });
}

void AccountRow::deleteWithUndo() {
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return;
  QPointer<SnackBarHost> host = nearestSnackBarHost(this);
  StateContainer* container = &container_;
  const AccountActions actions(*db, container_.read(liveCatalogueProvider));
  whenFinished(actions.remove(inputs_.account.id, inputs_.account.name),
               [container, db, host](const QFuture<ListResult>& done) {
                 ListResult result;
                 try {
                   result = done.result();
                 } catch (...) {
                   return showFailure(host, faultText(std::current_exception()));
                 }
                 if (const auto* refused = std::get_if<ListRefused>(&result)) return showFailure(host, refused->words);
                 const auto* removed = std::get_if<ListDone>(&result);
                 if (removed == nullptr || !removed->undo) return;
                 container->controller(undoProvider)
                     .push(std::make_shared<UndoEntry>(
                         UndoEntry{removed->undo->label, [db, undo = removed->undo->undo] { return undo(*db); }}));
               });
}

void AccountRow::toggleClosed() {
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return;
  QPointer<SnackBarHost> host = nearestSnackBarHost(this);
  const AccountActions actions(*db, container_.read(liveCatalogueProvider));
  whenFinished(actions.setClosed(inputs_.account.id, !inputs_.account.isClosed), [host](const QFuture<void>& done) {
    try {
      rethrowIfFailed(done);
    } catch (...) {
      showFailure(host, faultText(std::current_exception()));
    }
  });
}

void AccountRow::acceptImported() {
  AppDatabase* db = container_.read(databaseProvider);
  if (db == nullptr) return;
  QPointer<SnackBarHost> host = nearestSnackBarHost(this);
  StateContainer* container = &container_;
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  whenFinished(AccountActions(*db, words).acceptImported(inputs_.account.id),
               [container, host, words](const QFuture<BatchOutcome>& done) {
                 BatchOutcome outcome;
                 try {
                   outcome = done.result();
                 } catch (...) {
                   return showFailure(host, faultText(std::current_exception()));
                 }
                 if (!outcome.undo) return;
                 BatchUndo undo = outcome.undo;
                 auto entry = std::make_shared<UndoEntry>();
                 entry->singleUndoLabel = words->registerSelectionChanged(static_cast<int>(outcome.changed.size()));
                 entry->undo = [undo, host, words] {
                   auto promise = std::make_shared<QPromise<void>>();
                   promise->start();
                   whenFinished(undo(), [promise, host, words](const QFuture<qint64>& ended) {
                     try {
                       const qint64 left = ended.result();
                       if (left > 0 && host != nullptr) {
                         SnackBarContent content;
                         content.message = words->registerUndoNotPutBack(static_cast<int>(left));
                         host->show(content);
                       }
                     } catch (...) {
                       promise->setException(std::current_exception());
                     }
                     promise->finish();
                   });
                   return promise->future();
                 };
                 container->controller(undoProvider).push(std::move(entry));
               });
}

}  // namespace pv
