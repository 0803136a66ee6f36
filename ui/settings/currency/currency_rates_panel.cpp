#include "ui/settings/currency/currency_rates_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/preferences/date_format_preference.h"
#include "app/preferences/number_format_preference.h"
#include "app/state/database_provider.h"
#include "app/state/entity_streams.h"
#include "app/state/stream_value.h"
#include "app/state/async_value.h"
#include "core/date_format.h"
#include "database/tables/currencies_table.h"
#include "investments/currency_settings.h"
#include "investments/manual_rates.h"
#include "investments/state/currency_state.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/settings/currency/currency_rates.h"
#include "ui/settings/currency/custom_currency_dialog.h"
#include "ui/settings/currency/rate_dialog.h"
#include "ui/transactions/transfer_rates.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

QLabel* smallLine(const QString& text, QWidget* parent) {
  QLabel* line = plainLabel(text, parent);
  line->setWordWrap(true);
  QFont small = line->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  line->setFont(small);
  line->setForegroundRole(QPalette::PlaceholderText);
  return line;
}

QString rateLine(const ExchangeRate& row, const Currency& currency, const Currency& base, const NumberMarks& marks) {
  return u"1 %1 = %2 %3"_s.arg(currency.code, formatRate(unitsOfBase(row, currency.id), marks), base.code);
}

// A filled check circle in the primary colour for the rate in use, an
// outlined circle for the others.
QPixmap rateMark(bool inUse, const QPalette& colours, qreal ratio) {
  constexpr int kSize = 18;
  QPixmap mark(QSize(kSize, kSize) * ratio);
  mark.setDevicePixelRatio(ratio);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF circle(1.5, 1.5, kSize - 3, kSize - 3);
  if (!inUse) {
    painter.setPen(QPen(colours.color(QPalette::PlaceholderText), 1.5));
    painter.drawEllipse(circle);
    return mark;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(colours.color(QPalette::Highlight));
  painter.drawEllipse(circle);
  painter.setPen(QPen(colours.color(QPalette::HighlightedText), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.drawPolyline(QPolygonF({QPointF(5.5, 9.5), QPointF(8, 12), QPointF(12.5, 6.5)}));
  return mark;
}

// Window-modal over the settings page; gone once closed.
void openModal(QDialog* dialog) {
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

}  // namespace

CurrencyRatesPanel::CurrencyRatesPanel(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"CurrencyRatesPanel"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  auto* title = plainLabel(u"Exchange rates"_s, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  column->addWidget(smallLine(u"The latest rate you type is used until you remove it, even if a newer rate is "
                              u"downloaded. Downloaded rates stay in each currency's list."_s,
                              this));
  tiles_ = new QVBoxLayout;
  tiles_->setSpacing(2);
  column->addLayout(tiles_);
  auto* custom = new QPushButton(u"Add custom currency"_s, this);
  custom->setObjectName(u"add-custom-currency"_s);
  custom->setFlat(true);
  custom->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::Highlight)));
  connect(custom, &QPushButton::clicked, this,
          [this] { openModal(new CustomCurrencyDialog(container_, window())); });
  column->addWidget(custom, 0, Qt::AlignLeft);

  const auto again = [this](const auto&) { redraw(); };
  container_.observe(this, currenciesStreamProvider, again);
  container_.observe(this, defaultCurrencyProvider, again);
  container_.observe(this, exchangeRatesStreamProvider, again);
  container_.observe(this, manualRateKeysProvider, again);
  container_.observe(this, numberMarksProvider, again);
  container_.observe(this, loftdeskDateFormatProvider, again);
  redraw();
}

CurrencyRatesPanel::~CurrencyRatesPanel() = default;

void CurrencyRatesPanel::setOpen(qint64 currencyId, bool open) {
  if (open) {
    open_.insert(currencyId);
  } else {
    open_.erase(currencyId);
  }
  redraw();
}

void CurrencyRatesPanel::redraw() {
  while (QLayoutItem* item = tiles_->takeAt(0)) {
    // Gone at once: no redraw runs inside a tile's own handler (the toggle
    // is queued, the rest end in state changes that come later).
    delete item->widget();
    delete item;
  }

  std::vector<Currency> currencies;
  if (const auto* loaded = container_.read(currenciesStreamProvider).dataOrNull()) currencies = *loaded;
  const std::optional<qint64> baseId = container_.read(defaultCurrencyProvider);
  const auto base = std::ranges::find_if(currencies, [&](const Currency& c) { return baseId && c.id == *baseId; });
  if (base == currencies.end()) return;
  const Currency baseRow = *base;

  std::vector<ExchangeRate> none;
  const ExchangeRateRows rowsValue = [&] {
    const auto* loaded = container_.read(exchangeRatesStreamProvider).dataOrNull();
    return loaded != nullptr ? *loaded : ExchangeRateRows();
  }();
  const std::span<const ExchangeRate> rows = rowsValue ? std::span<const ExchangeRate>(*rowsValue)
                                                       : std::span<const ExchangeRate>(none);
  std::set<QString> keys;
  if (const auto* loaded = container_.read(manualRateKeysProvider).dataOrNull()) keys = *loaded;
  const NumberMarks marks = container_.read(numberMarksProvider);
  const LoftdeskDateFormat dates = container_.read(loftdeskDateFormatProvider);

  std::ranges::stable_sort(currencies, {}, &Currency::code);
  for (const Currency& currency : currencies) {
    if (currency.id == baseRow.id) continue;
    const QString key = u"rates-"_s + QString::number(currency.id);
    const CurrencyRates found = ratesForCurrency(rows, baseRow.id, currency.id, keys);
    const bool open = open_.contains(currency.id);

    auto* tile = new QWidget(this);
    tile->setObjectName(key);
    auto* tileColumn = new QVBoxLayout(tile);
    tileColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    QString title = u"%1 — %2"_s.arg(currency.code, currency.name);
    if (isCustomCurrency(currency.code)) title += u"  ·  Custom"_s;
    QLabel* titleLine = plainLabel(title, tile);
    titleLine->setObjectName(key + u"-title"_s);
    texts->addWidget(titleLine);
    QLabel* subtitle = smallLine(
        found.inUse ? u"%1  ·  %2"_s.arg(rateLine(*found.inUse, currency, baseRow, marks), dates.named(found.inUse->date))
                    : u"No rate yet: amounts convert 1:1"_s,
        tile);
    subtitle->setObjectName(key + u"-subtitle"_s);
    texts->addWidget(subtitle);
    header->addLayout(texts, 1);
    auto* toggle = new QToolButton(tile);
    toggle->setObjectName(key + u"-toggle"_s);
    toggle->setAutoRaise(true);
    toggle->setCheckable(true);
    toggle->setChecked(open);
    toggle->setIcon(appIcon(open ? AppIcon::chevronDown : AppIcon::chevronRight));
    toggle->setToolTip(open ? u"Collapse"_s : u"Expand"_s);
    const qint64 id = currency.id;
    connect(toggle, &QToolButton::toggled, this, [this, id](bool checked) {
      // After the click has been handled: the redraw deletes the button.
      QMetaObject::invokeMethod(
          this, [this, id, checked] { setOpen(id, checked); }, Qt::QueuedConnection);
    });
    header->addWidget(toggle);
    tileColumn->addLayout(header);

    if (open) {
      auto* body = new QVBoxLayout;
      body->setContentsMargins(16, 0, 0, 0);
      for (const ExchangeRate& row : found.rows) {
        const bool inUse = found.inUse && found.inUse->id == row.id;
        const bool typed = isTypedRate(keys, row.fromCurrencyId, row.toCurrencyId, row.date);
        const QString rowKey = key + u"-row-"_s + QString::number(row.id);
        auto* line = new QWidget(tile);
        line->setObjectName(rowKey);
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        auto* mark = new QLabel(line);
        mark->setObjectName(rowKey + (inUse ? u"-in-use"_s : u"-other"_s));
        mark->setPixmap(rateMark(inUse, palette(), devicePixelRatioF()));
        lineRow->addWidget(mark);
        auto* words = new QVBoxLayout;
        QLabel* rateText = plainLabel(rateLine(row, currency, baseRow, marks), line);
        rateText->setObjectName(rowKey + u"-line"_s);
        if (inUse) {
          QFont semi = rateText->font();
          semi.setWeight(QFont::DemiBold);
          rateText->setFont(semi);
        }
        words->addWidget(rateText);
        QString about = dates.named(row.date) + u"  ·  "_s + (typed ? u"Entered by hand"_s : u"Downloaded"_s);
        if (inUse) about += u"  ·  In use"_s;
        QLabel* aboutLine = smallLine(about, line);
        aboutLine->setObjectName(rowKey + u"-subtitle"_s);
        words->addWidget(aboutLine);
        lineRow->addLayout(words, 1);

        auto* edit = new QToolButton(line);
        edit->setObjectName(rowKey + u"-edit"_s);
        edit->setAutoRaise(true);
        edit->setIcon(appIcon(AppIcon::edit));
        edit->setToolTip(u"Edit rate"_s);
        edit->setAccessibleName(u"Edit rate"_s);
        connect(edit, &QToolButton::clicked, this, [this, currency, baseRow, row] {
          openModal(new RateDialog(container_, currency, baseRow, row, window()));
        });
        lineRow->addWidget(edit);
        auto* remove = new QToolButton(line);
        remove->setObjectName(rowKey + u"-delete"_s);
        remove->setAutoRaise(true);
        remove->setIcon(appIcon(AppIcon::delete_));
        remove->setToolTip(u"Delete rate"_s);
        remove->setAccessibleName(u"Delete rate"_s);
        connect(remove, &QToolButton::clicked, this, [this, row] {
          if (AppDatabase* const db = container_.read(databaseProvider)) (void)deleteRate(*db, row);
        });
        lineRow->addWidget(remove);
        body->addWidget(line);
      }
      auto* add = new QPushButton(u"Add rate"_s, tile);
      add->setObjectName(key + u"-add"_s);
      add->setFlat(true);
      add->setIcon(symbolIcon(Symbol::add, palette().color(QPalette::Highlight)));
      connect(add, &QPushButton::clicked, this, [this, currency, baseRow] {
        openModal(new RateDialog(container_, currency, baseRow, std::nullopt, window()));
      });
      body->addWidget(add, 0, Qt::AlignLeft);
      tileColumn->addLayout(body);
    }
    tiles_->addWidget(tile);
  }
}

}  // namespace pv
