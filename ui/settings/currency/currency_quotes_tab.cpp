#include "ui/settings/currency/currency_quotes_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/preferences/date_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/state/async_value.h"
#include "core/date_format.h"
#include "core/future_watch.h"
#include "investments/currency_settings.h"
#include "investments/link_sites.h"
#include "investments/state/currency_state.h"
#include "investments/state/default_link_site.h"
#include "investments/state/investment_state.h"
#include "market/fx_auto_update_state.h"
#include "market/market_data_client.h"
#include "ui/accounts/form/currency_picker_field.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/settings/currency/api_keys_section.h"
#include "ui/settings/currency/currency_rates.h"
#include "ui/settings/currency/currency_rates_panel.h"
#include "ui/settings/section_title.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kPickerWidth = 320;

QLabel* smallLine(const QString& text, QWidget* parent) {
  QLabel* line = plainLabel(text, parent);
  line->setWordWrap(true);
  QFont small = line->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  line->setFont(small);
  return line;
}

QLabel* mutedNote(const QString& text, QWidget* parent) {
  QLabel* line = smallLine(text, parent);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

// A switch's value: on while it loads, and when its read failed.
bool onUnlessOff(const AsyncValue<bool>& value) {
  const bool* loaded = value.dataOrNull();
  return loaded == nullptr || *loaded;
}

void showChecked(QCheckBox& box, bool on) {
  const QSignalBlocker quiet(box);
  box.setChecked(on);
}

}  // namespace

QString currencyNoteText(const QString& referenceAddress) {
  const QUrl address(referenceAddress);
  const QString shown = address.host().isEmpty() ? referenceAddress : address.host();
  return u"Choose a base currency for net worth and cross-account totals, and download today's exchange rates from "
         u"a free, no-key service (Yahoo Finance, with "_s +
         shown + u"/ECB as a fallback). Only currency codes are sent — never personal data."_s;
}

CurrencySection::CurrencySection(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"CurrencySection"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  pickerSlot_ = new QVBoxLayout;
  pickerSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(pickerSlot_);
  QLabel* newest = mutedNote(
      u"If you choose a different base currency on another computer, the newest choice is used on all of them."_s, this);
  newest->setObjectName(u"settings-base-currency-newest-wins"_s);
  column->addWidget(newest);

  auto* row = new QHBoxLayout;
  update_ = new QPushButton(u"Update exchange rates"_s, this);
  update_->setObjectName(u"settings-update-rates"_s);
  update_->setIcon(symbolIcon(Symbol::sync, palette().color(QPalette::ButtonText), 16));
  connect(update_, &QPushButton::clicked, this, [this] { updateRates(); });
  row->addWidget(update_);
  status_ = plainLabel(this);
  status_->setObjectName(u"settings-rates-status"_s);
  row->addWidget(status_);
  row->addStretch(1);
  column->addLayout(row);

  autoUpdate_ = new QCheckBox(u"Update exchange rates automatically"_s, this);
  autoUpdate_->setObjectName(u"fx-auto-update-switch"_s);
  connect(autoUpdate_, &QCheckBox::toggled, this,
          [this](bool on) { (void)container_.controller(fxAutoUpdateEnabledProvider).set(on); });
  column->addWidget(autoUpdate_);
  investmentValue_ = new QCheckBox(u"Add investment value to account balances"_s, this);
  investmentValue_->setObjectName(u"add-investment-value-switch"_s);
  connect(investmentValue_, &QCheckBox::toggled, this,
          [this](bool on) { (void)container_.controller(addInvestmentValueProvider).set(on); });
  column->addWidget(investmentValue_);

  messageLine_ = smallLine(QString(), this);
  messageLine_->setObjectName(u"settings-rates-message"_s);
  messageLine_->hide();
  column->addWidget(messageLine_);
  column->addWidget(new CurrencyRatesPanel(container_, this));

  container_.observe(this, currenciesStreamProvider, [this](const auto&) { showPicker(); });
  container_.observe(this, defaultCurrencyProvider, [this](const auto&) { showPicker(); });
  container_.observe(this, exchangeRatesStreamProvider, [this](const auto&) { showStatus(); });
  container_.observe(this, loftdeskDateFormatProvider, [this](const auto&) { showStatus(); });
  container_.observe(this, fxAutoUpdateEnabledProvider, [this](const auto&) { showSwitches(); });
  container_.observe(this, addInvestmentValueProvider, [this](const auto&) { showSwitches(); });
  showPicker();
  showStatus();
  showSwitches();
}

CurrencySection::~CurrencySection() = default;

void CurrencySection::showPicker() {
  std::vector<Currency> currencies;
  if (const auto* loaded = container_.read(currenciesStreamProvider).dataOrNull()) currencies = *loaded;
  const std::optional<qint64> baseId = container_.read(defaultCurrencyProvider);
  const auto base = std::ranges::find_if(currencies, [&](const Currency& c) { return baseId && c.id == *baseId; });
  const QString code = base != currencies.end() ? base->code : QString();
  if (picker_ != nullptr && code == pickedCode_ && currencies == pickerCurrencies_) return;
  pickedCode_ = code;
  pickerCurrencies_ = currencies;
  if (picker_ != nullptr) {
    // Not while its own signal may still be on the stack.
    picker_->hide();
    picker_->setObjectName(QString());
    picker_->deleteLater();
  }
  picker_ = new CurrencyPickerField({.selectedCode = code,
                                     .onChanged = [this](const QString& picked) { pickBase(picked); },
                                     .documentCurrencies = std::move(currencies),
                                     .label = u"Base currency"_s},
                                    this);
  picker_->setObjectName(u"settings-base-currency"_s);
  picker_->setFixedWidth(kPickerWidth);
  pickerSlot_->addWidget(picker_);
}

void CurrencySection::pickBase(const QString& code) {
  AppDatabase* const db = container_.read(databaseProvider);
  if (db == nullptr) return;
  whenFinished(this, currencyForBase(*db, code), [this](QFuture<qint64> done) {
    // The picker offers only codes the call accepts; a failure (a document
    // closing meanwhile) leaves the base as it was.
    qint64 id = 0;
    try {
      id = done.result();
    } catch (...) {
      return;
    }
    (void)container_.controller(defaultCurrencyProvider).set(id);
  });
}

void CurrencySection::showStatus() {
  const auto* loaded = container_.read(exchangeRatesStreamProvider).dataOrNull();
  const ExchangeRateRows rows = loaded != nullptr ? *loaded : ExchangeRateRows();
  status_->setText(rows ? lastUpdatedLine(*rows, container_.read(loftdeskDateFormatProvider))
                        : lastUpdatedLine({}, container_.read(loftdeskDateFormatProvider)));
}

void CurrencySection::showSwitches() {
  showChecked(*autoUpdate_, onUnlessOff(container_.read(fxAutoUpdateEnabledProvider)));
  showChecked(*investmentValue_, onUnlessOff(container_.read(addInvestmentValueProvider)));
}

void CurrencySection::updateRates() {
  if (busy_) return;
  busy_ = true;
  message_.clear();
  messageLine_->hide();
  update_->setEnabled(false);
  update_->setIcon(appIcon(AppIcon::spinner));
  const std::shared_ptr<FxAutoUpdater> updater = container_.read(fxAutoUpdaterProvider);
  if (updater == nullptr) {
    finishRun(fxOutcomeMessage(FxNoBase{}, container_.read(loftdeskDateFormatProvider)));
    return;
  }
  // The updater is held until the run ends; the words only while the section lives.
  whenFinished(this, updater->runNow(), [this, updater](QFuture<FxUpdateOutcome> done) {
    QString words;
    try {
      words = fxOutcomeMessage(done.result(), container_.read(loftdeskDateFormatProvider));
    } catch (...) {
      words = fxRunFailedMessage();
    }
    finishRun(words);
  });
}

void CurrencySection::finishRun(const QString& words) {
  busy_ = false;
  message_ = words;
  messageLine_->setText(words);
  messageLine_->setVisible(!words.isEmpty());
  update_->setIcon(symbolIcon(Symbol::sync, palette().color(QPalette::ButtonText), 16));
  update_->setEnabled(true);
}

CurrencyQuotesTab::CurrencyQuotesTab(StateContainer& container, QString opener, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"CurrencyQuotesTab"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new SectionTitle(u"Currency"_s, this));
  QLabel* note = mutedNote(currencyNoteText(MarketEndpoints::builtIn().referenceRates), this);
  note->setObjectName(u"settings-currency-note"_s);
  column->addWidget(note);
  column->addWidget(new CurrencySection(container_, this));
  column->addSpacing(16);
  column->addWidget(new SectionTitle(u"Market data"_s, this));
  column->addWidget(mutedNote(u"Stock and fund quotes download from Yahoo Finance by default — no key needed. Add "
                              u"your own free key below to use a specific provider instead. Keys are stored "
                              u"locally only — never sent to us or to cloud AI."_s,
                              this));
  column->addWidget(new ApiKeysSection(container_, std::move(opener), this));
  column->addSpacing(16);
  column->addWidget(linkSiteRow());
  column->addStretch(1);
}

CurrencyQuotesTab::~CurrencyQuotesTab() = default;

QWidget* CurrencyQuotesTab::linkSiteRow() {
  auto* box = new QWidget(this);
  box->setObjectName(u"settings-link-site-row"_s);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(plainLabel(u"\"Open in browser\" opens each investment on"_s, box));
  sites_ = new QComboBox(box);
  sites_->setObjectName(u"settings-link-site"_s);
  for (const LinkSite& site : linkSites()) sites_->addItem(site.label, site.id);
  row->addWidget(sites_);
  row->addStretch(1);
  const auto show = [this](const QString& id) {
    const QSignalBlocker quiet(sites_);
    sites_->setCurrentIndex(std::max(0, sites_->findData(linkSiteOrDefault(id).id)));
  };
  show(container_.read(defaultLinkSiteProvider));
  container_.observe(this, defaultLinkSiteProvider, show);
  connect(sites_, &QComboBox::activated, this, [this](int index) {
    container_.controller(defaultLinkSiteProvider).set(sites_->itemData(index).toString());
  });
  return box;
}

}  // namespace pv
