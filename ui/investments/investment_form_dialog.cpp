#include "ui/investments/investment_form_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>

#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/clock.h"
#include "core/future_watch.h"
#include "database/tables/currencies_table.h"
#include "database/tables/investments_table.h"
#include "investments/editing/investment_editor.h"
#include "investments/link_sites.h"
#include "market/api_keys_controller.h"
#include "market/quote_providers.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/scrollable_reveal.h"
#include "ui/investments/allocation.h"
#include "ui/investments/investment_form_sources.h"

namespace pv {
namespace {

constexpr int kWidth = 420;
// The form's height when the window leaves room for it.
constexpr int kTallest = 480;

constexpr InvestmentType kInvestmentTypes[] = {
    InvestmentType::other,       InvestmentType::stock,      InvestmentType::mutualFund,
    InvestmentType::bond,        InvestmentType::indexFund,  InvestmentType::commodity,
    InvestmentType::currency,    InvestmentType::realEstate, InvestmentType::trust,
    InvestmentType::options,     InvestmentType::futures,    InvestmentType::internationalStock,
    InvestmentType::internationalBond,
};

QLabel* hintLine(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont small = label->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  label->setFont(small);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QString providerName(const QString& id) {
  const QuoteProvider* provider = quoteProviderById(id);
  return provider != nullptr ? provider->displayName() : id;
}

// One dense row of the matches box: the symbol and name, and under them
// where it trades and which service found it. A press or Return picks it.
class MatchRow final : public QFrame {
 public:
  MatchRow(const SymbolMatch& match, std::function<void()> onPick, QWidget* parent)
      : QFrame(parent), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("investment-match"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 3, 8, 3);
    column->setSpacing(0);
    const QString title = (match.symbol + QStringLiteral("  ") + match.name).trimmed();
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("investment-match-title"));
    titleLabel->setTextFormat(Qt::PlainText);
    column->addWidget(titleLabel);
    QStringList parts;
    if (!match.exchange.isEmpty()) parts << match.exchange;
    if (!match.source.isEmpty()) parts << QStringLiteral("via ") + providerName(match.source);
    if (!parts.isEmpty()) {
      column->addWidget(hintLine(QStringLiteral("investment-match-subtitle"), parts.join(QStringLiteral("  \u00b7  ")),
                                 this));
    }
    setAccessibleName(title);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
      pick();
      return;
    }
    QFrame::mouseReleaseEvent(event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      pick();
      return;
    }
    QFrame::keyPressEvent(event);
  }

 private:
  // The pick rebuilds the box: the row goes from the event loop, not inside
  // its own event.
  void pick() {
    if (onPick_) QMetaObject::invokeMethod(this, onPick_, Qt::QueuedConnection);
  }

  std::function<void()> onPick_;
};

QLabel* caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

InvestmentFormDialog::InvestmentFormDialog(StateContainer& container, std::optional<Investment> editing,
                                           QWidget* parent)
    : QDialog(parent), container_(container), clock_(container.read(portfolioClockProvider)) {
  const std::optional<QString> storedSource =
      editing ? std::optional<QString>(editing->quoteProvider) : std::nullopt;
  editor_ = std::make_unique<InvestmentEditor>(
      std::move(editing), startingQuoteProvider(storedSource, *container_.read(legacyQuoteSourcesProvider)),
      [&container] { return container.read(databaseProvider); });
  const bool edit = isEdit();
  const InvestmentFields& fields = editor_->fields();

  setObjectName(QStringLiteral("investment-form-dialog"));
  setWindowTitle(edit ? QStringLiteral("Edit investment") : QStringLiteral("Add investment"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedWidth(kWidth + 48);
  auto* outer = new QVBoxLayout(this);
  auto* title = new QLabel(windowTitle(), this);
  title->setObjectName(QStringLiteral("investment-form-title"));
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.2);
  title->setFont(bold);
  outer->addWidget(title);

  auto* scroll = new ScrollableReveal(this);
  scroll->setObjectName(QStringLiteral("investment-form-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int tallest = kTallest;
  if (parent != nullptr && parent->window() != nullptr) {
    tallest = std::max(200, static_cast<int>(parent->window()->height() * 0.7));
    scroll->setMaximumHeight(tallest);
  }
  scroll->setMinimumHeight(std::min(tallest, kTallest));
  body_ = new QWidget;
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(4);

  // Symbol, with the search spinner at its end.
  column->addWidget(caption(QStringLiteral("Symbol"), body_));
  auto* symbolRow = new QHBoxLayout;
  symbol_ = new QLineEdit(fields.symbol, body_);
  symbol_->setObjectName(QStringLiteral("investment-symbol"));
  symbol_->setAccessibleName(QStringLiteral("Symbol"));
  symbol_->setInputMethodHints(Qt::ImhPreferUppercase);
  symbolRow->addWidget(symbol_, 1);
  spinner_ = busyBar(QStringLiteral("investment-search-spinner"), body_);
  spinner_->hide();
  symbolRow->addWidget(spinner_);
  column->addLayout(symbolRow);
  if (!edit) {
    column->addWidget(hintLine(QStringLiteral("investment-symbol-hint"), QStringLiteral("Type to search by name or ticker"),
                               body_));
  }
  symbolError_ = errorLine(QStringLiteral("investment-symbol-error"), body_);
  column->addWidget(symbolError_);

  matchesBox_ = new QFrame(body_);
  matchesBox_->setObjectName(QStringLiteral("investment-matches"));
  matchesBox_->setProperty("outlined", true);
  matchesBox_->setFrameShape(QFrame::StyledPanel);
  matchesBox_->setStyleSheet(
      QStringLiteral("#investment-matches { border: 1px solid palette(mid); border-radius: 4px; }"));
  auto* boxLayout = new QVBoxLayout(matchesBox_);
  boxLayout->setContentsMargins(1, 1, 1, 1);
  auto* matchesScroll = new QScrollArea(matchesBox_);
  matchesScroll->setObjectName(QStringLiteral("investment-matches-scroll"));
  matchesScroll->setFrameShape(QFrame::NoFrame);
  matchesScroll->setWidgetResizable(true);
  matchesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  matchesScroll->setMaximumHeight(kMatchesHeight);
  auto* rows = new QWidget;
  matchRows_ = new QVBoxLayout(rows);
  matchRows_->setContentsMargins(0, 0, 0, 0);
  matchRows_->setSpacing(0);
  matchesScroll->setWidget(rows);
  boxLayout->addWidget(matchesScroll);
  matchesBox_->hide();
  column->addWidget(matchesBox_);
  noMatchLine_ = hintLine(QStringLiteral("investment-no-match"), QString(), body_);
  noMatchLine_->setForegroundRole(QPalette::WindowText);
  noMatchLine_->hide();
  column->addWidget(noMatchLine_);

  column->addWidget(caption(QStringLiteral("Name (optional)"), body_));
  name_ = new QLineEdit(fields.name, body_);
  name_->setObjectName(QStringLiteral("investment-name"));
  name_->setAccessibleName(QStringLiteral("Name (optional)"));
  column->addWidget(name_);

  const std::shared_ptr<const AppLocalizations> l10n = l10nOf(this);
  column->addWidget(caption(QStringLiteral("Type"), body_));
  typeBox_ = new QComboBox(body_);
  typeBox_->setObjectName(QStringLiteral("investment-type"));
  typeBox_->setAccessibleName(QStringLiteral("Type"));
  for (const InvestmentType type : kInvestmentTypes) typeBox_->addItem(investmentTypeLabelIn(*l10n, type), code(type));
  typeBox_->setCurrentIndex(typeBox_->findData(code(fields.type)));
  column->addWidget(typeBox_);

  currencyHolder_ = new QWidget(body_);
  currencyHolder_->setObjectName(QStringLiteral("investment-currency"));
  auto* currencyLayout = new QVBoxLayout(currencyHolder_);
  currencyLayout->setContentsMargins(0, 0, 0, 0);
  column->addWidget(currencyHolder_);

  column->addWidget(caption(QStringLiteral("Open in browser"), body_));
  linkSiteBox_ = new QComboBox(body_);
  linkSiteBox_->setObjectName(QStringLiteral("investment-link-site"));
  linkSiteBox_->setAccessibleName(QStringLiteral("Open in browser"));
  linkSiteBox_->addItem(QStringLiteral("Settings default"), QString());
  for (const LinkSite& site : linkSites()) linkSiteBox_->addItem(site.label, site.id);
  // A stored id that names no site stays as it is, with nothing chosen.
  linkSiteBox_->setCurrentIndex(linkSiteBox_->findData(fields.linkSite));
  column->addWidget(linkSiteBox_);
  column->addWidget(hintLine(QStringLiteral("investment-link-site-hint"),
                             QStringLiteral("Leave as the Settings default unless this one should open somewhere else"),
                             body_));

  column->addWidget(caption(QStringLiteral("Quote provider"), body_));
  providerBox_ = new QComboBox(body_);
  providerBox_->setObjectName(QStringLiteral("investment-quote-provider"));
  providerBox_->setAccessibleName(QStringLiteral("Quote provider"));
  providerBox_->addItem(QStringLiteral("None \u2014 manual only"), QString());
  for (const QuoteProvider* provider : quoteProviders()) {
    providerBox_->addItem(provider->displayName() + (provider->needsKey() ? QStringLiteral(" (needs a key)") : QString()),
                          provider->id());
  }
  selectProvider();
  column->addWidget(providerBox_);

  divideBy100_ = new QCheckBox(QStringLiteral("Quote is in cents (divide by 100)"), body_);
  divideBy100_->setObjectName(QStringLiteral("investment-divide-by-100"));
  divideBy100_->setChecked(fields.divideBy100);
  column->addWidget(divideBy100_);
  autoDownload_ = new QCheckBox(QStringLiteral("Auto-download quotes"), body_);
  autoDownload_->setObjectName(QStringLiteral("investment-auto-download"));
  autoDownload_->setChecked(fields.autoDownload);
  column->addWidget(autoDownload_);

  column->addWidget(caption(QStringLiteral("Comment (optional)"), body_));
  comment_ = new QLineEdit(fields.comment, body_);
  comment_->setObjectName(QStringLiteral("investment-comment"));
  comment_->setAccessibleName(QStringLiteral("Comment (optional)"));
  column->addWidget(comment_);

  column->addStretch();
  scroll->setWidget(body_);
  outer->addWidget(scroll, 1);
  // Beside the buttons rather than at the foot of the form, so it is seen.
  error_ = errorLine(QStringLiteral("investment-error"), this);
  outer->addWidget(error_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
  cancel_->setObjectName(QStringLiteral("investment-cancel"));
  save_ = new QPushButton(edit ? QStringLiteral("Save") : QStringLiteral("Add"), this);
  save_->setObjectName(QStringLiteral("investment-save"));
  cancel_->setAutoDefault(false);
  save_->setAutoDefault(false);
  buttons->addWidget(cancel_);
  buttons->addWidget(save_);
  outer->addLayout(buttons);

  QObject::connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(save_, &QPushButton::clicked, this, [this] { save(); });
  QObject::connect(symbol_, &QLineEdit::textChanged, this, [this](const QString& text) {
    editor_->fields().symbol = text;
    if (!settingSymbol_) onSymbolChanged(text);
  });
  QObject::connect(name_, &QLineEdit::textChanged, this, [this](const QString& text) { editor_->fields().name = text; });
  QObject::connect(comment_, &QLineEdit::textChanged, this,
                   [this](const QString& text) { editor_->fields().comment = text; });
  QObject::connect(divideBy100_, &QCheckBox::toggled, this, [this](bool on) { editor_->fields().divideBy100 = on; });
  QObject::connect(autoDownload_, &QCheckBox::toggled, this, [this](bool on) { editor_->fields().autoDownload = on; });
  QObject::connect(typeBox_, &QComboBox::activated, this, [this](int index) {
    editor_->fields().type = fromCode<InvestmentType>(typeBox_->itemData(index).toInt());
  });
  QObject::connect(linkSiteBox_, &QComboBox::activated, this,
                   [this](int index) { editor_->fields().linkSite = linkSiteBox_->itemData(index).toString(); });
  QObject::connect(providerBox_, &QComboBox::activated, this,
                   [this](int index) { editor_->chooseProvider(providerBox_->itemData(index).toString()); });

  // The picker is made again whenever the document's currencies change; it
  // is told only the list it was handed, never reading state inside the
  // notification.
  container_.observe(this, currenciesStreamProvider, [this](const AsyncValue<std::vector<Currency>>& value) {
    currencyRows_ = value.hasData() ? value.value() : std::vector<Currency>();
    rebuildCurrencyPicker();
  });
  symbol_->setFocus();
}

InvestmentFormDialog::~InvestmentFormDialog() = default;

bool InvestmentFormDialog::isEdit() const noexcept { return editor_->isEdit(); }

const QString& InvestmentFormDialog::quoteProvider() const noexcept { return editor_->fields().quoteProvider; }

void InvestmentFormDialog::onSymbolChanged(const QString& text) {
  searchTimer_.reset();
  if (!isEdit() && !text.trimmed().isEmpty()) {
    searchTimer_ = clock_->startTimer(kSearchPause, [this, text] { runSearch(text); });
    return;
  }
  // A search still out is for a text no longer there.
  ++searchSerial_;
  searching_ = false;
  matches_.clear();
  noMatch_ = false;
  redrawMatches();
}

void InvestmentFormDialog::runSearch(const QString& text) {
  searching_ = true;
  noMatch_ = false;
  const std::uint64_t serial = ++searchSerial_;
  redrawMatches();
  const SymbolSearchSource source = container_.read(symbolSearchSourceProvider);
  const ApiKeys keys = container_.read(apiKeysProvider);
  // The watch ends with the dialog, so a late answer is dropped; so is one
  // overtaken by a newer search.
  whenFinished(this, source(text, keys), [this, serial](const QFuture<std::vector<SymbolMatch>>& answer) {
    if (serial != searchSerial_) return;
    searching_ = false;
    matches_ = holdsValue(answer) ? answer.result() : std::vector<SymbolMatch>();
    noMatch_ = matches_.empty();
    redrawMatches();
  });
}

void InvestmentFormDialog::pickMatch(const SymbolMatch& match) {
  // The picked symbol replaces what was typed: no pause or search for it
  // goes on.
  searchTimer_.reset();
  ++searchSerial_;
  searching_ = false;
  editor_->takeMatch(match.symbol, match.name, match.exchange, match.source);
  const InvestmentFields& fields = editor_->fields();
  settingSymbol_ = true;
  symbol_->setText(fields.symbol);
  settingSymbol_ = false;
  if (name_->text() != fields.name) name_->setText(fields.name);
  selectProvider();
  matches_.clear();
  noMatch_ = false;
  redrawMatches();
}

void InvestmentFormDialog::redrawMatches() {
  spinner_->setVisible(searching_);
  while (QLayoutItem* item = matchRows_->takeAt(0)) {
    if (QWidget* row = item->widget()) {
      row->hide();
      row->deleteLater();
    }
    delete item;
  }
  const std::size_t shown = std::min<std::size_t>(matches_.size(), kMatchRows);
  for (std::size_t i = 0; i < shown; ++i) {
    const SymbolMatch match = matches_[i];
    matchRows_->addWidget(new MatchRow(match, [this, match] { pickMatch(match); }, matchRows_->parentWidget()));
  }
  matchesBox_->setVisible(shown > 0);
  const bool none = matches_.empty() && noMatch_;
  noMatchLine_->setText(none ? l10nOf(this)->portfolioNoMatch(symbol_->text().trimmed()) : QString());
  noMatchLine_->setVisible(none);
}

void InvestmentFormDialog::rebuildCurrencyPicker() {
  if (currencyPicker_ != nullptr) {
    currencyPicker_->hide();
    currencyPicker_->deleteLater();
  }
  CurrencyPickerInputs inputs;
  inputs.selectedCode = editor_->shownCurrencyCode(currencyRows_);
  inputs.documentCurrencies = currencyRows_;
  inputs.emptyLabel = QStringLiteral("Same as the account");
  inputs.note = QStringLiteral("Leave as is unless this holding trades in a different currency from its account.");
  inputs.onChanged = [this](const QString& code) {
    editor_->fields().pickedCurrencyCode = code;
    if (currencyPicker_ != nullptr) currencyPicker_->setObjectName(QStringLiteral("currency-picker-") + code);
  };
  currencyPicker_ = new CurrencyPickerField(std::move(inputs), currencyHolder_);
  currencyHolder_->layout()->addWidget(currencyPicker_);
}

void InvestmentFormDialog::selectProvider() {
  providerBox_->setCurrentIndex(providerBox_->findData(editor_->fields().quoteProvider));
}

void InvestmentFormDialog::setSaving(bool saving) {
  saving_ = saving;
  save_->setEnabled(!saving);
  cancel_->setEnabled(!saving);
}

void InvestmentFormDialog::fail(const QString& words) {
  error_->setText(words);
  error_->show();
}

void InvestmentFormDialog::save() {
  if (saving_) return;
  const InvestmentFieldErrors errors = editor_->validate();
  symbolError_->setText(errors.symbol.value_or(QString()));
  symbolError_->setVisible(errors.symbol.has_value());
  if (!errors.ok()) return;
  error_->hide();
  setSaving(true);
  // The editor's answer comes on this thread; the watch ends with the dialog.
  whenFinished(this, editor_->save(), [this](const QFuture<InvestmentEditResult>& done) {
    if (!holdsValue(done)) return setSaving(false);
    const InvestmentEditResult& result = done.result();
    if (std::holds_alternative<InvestmentSaved>(result)) return accept();
    setSaving(false);
    const InvestmentEditRefused& refused = std::get<InvestmentEditRefused>(result);
    symbolError_->setText(refused.fields.symbol.value_or(QString()));
    symbolError_->setVisible(refused.fields.symbol.has_value());
    if (!refused.words.isEmpty()) fail(refused.words);
  });
}

void showInvestmentDialog(StateContainer& container, QWidget* parent, std::optional<Investment> editing) {
  auto* dialog = new InvestmentFormDialog(container, std::move(editing), parent);
  dialog->open();
}

}  // namespace pv
