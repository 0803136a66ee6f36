#include "ui/home/page/schedule_look_ahead_cards.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/navigation/destination_ids.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/enums.h"
#include "schedule/home/schedule_look_ahead.h"
#include "ui/foundation/design/app_theme.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/preferences/theme_preference.h"
#include "ui/home/page/home_actions.h"
#include "ui/home/page/home_card_parts.h"

namespace pv {
namespace {

const QString kDash = QStringLiteral("—");
const QString kMinus = QStringLiteral("−");

AppTheme lookAheadTheme(StateContainer& container) {
  const ThemeChoice choice = container.read(themeControllerProvider);
  bool dark = choice.mode == ThemeMode::dark;
  if (choice.mode == ThemeMode::system) dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
  return dark ? choice.dark() : choice.light();
}

void paintLookAheadText(QLabel& label, const QColor& colour) {
  QPalette palette = label.palette();
  palette.setColor(QPalette::WindowText, colour);
  label.setPalette(palette);
}

QFont scaled(double factor, QFont::Weight weight) {
  QFont font = QApplication::font();
  font.setPointSizeF(font.pointSizeF() * factor);
  font.setWeight(weight);
  return font;
}

// What the row's amount reads: "—" when not worked out, else the sign and
// the amount, noted when it came from a formula.
QString upcomingAmountText(const AppLocalizations& words, const UpcomingRow& row, TransactionType type) {
  if (!row.workedOut.amount.has_value()) return kDash;
  QString sign;
  if (type == TransactionType::deposit) sign = QStringLiteral("+");
  if (type == TransactionType::withdrawal) sign = kMinus;
  const QString text = sign + row.style.format(*row.workedOut.amount);
  return row.workedOut.fromFormula ? words.scheduleFormulaFromFormula(text) : text;
}

QLabel* forecastCell(QWidget* parent, const QString& name, const QString& text, const QFont& font,
                     const QColor& colour) {
  auto* label = plainLabel(text, parent);
  label->setObjectName(name);
  label->setFont(font);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  paintLookAheadText(*label, colour);
  return label;
}

}  // namespace

QWidget* upcomingBillsCard(StateContainer& container, const ScheduleLookAheadFigures& figures, QWidget* context) {
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const AppTheme theme = lookAheadTheme(container);
  auto* body = new QWidget();
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(4);
  if (figures.upcoming.empty()) {
    auto* none = new QLabel(QStringLiteral("Nothing due in the next 30 days."), body);
    none->setObjectName(QStringLiteral("home-upcoming-empty"));
    paintLookAheadText(*none, theme.scheme.onSurfaceVariant);
    rows->addWidget(none);
  }
  int index = 0;
  for (const UpcomingRow& row : figures.upcoming) {
    const TransactionType type = fromCode<TransactionType>(static_cast<int>(row.schedule.type));
    const bool due = row.schedule.nextDate <= row.today;
    HomeRowContent content;
    QColor kind = theme.finance.negative;
    content.icon = AppIcon::arrowUpRight;
    if (type == TransactionType::transfer) {
      kind = theme.finance.transfer;
      content.icon = AppIcon::transfer;
    } else if (type == TransactionType::deposit) {
      kind = theme.finance.positive;
      content.icon = AppIcon::arrowDownLeft;
    }
    content.iconColour = due ? theme.scheme.error : kind;
    if (type == TransactionType::transfer) {
      content.title = words->dashTransferTo(row.transferAccountName.value_or(QStringLiteral("?")));
    } else {
      content.title = row.payeeName.value_or(kDash);
    }
    content.subtitle = row.accountName;
    content.date = upcomingDueLabel(*words, row.schedule.nextDate, row.today);
    content.dateFont = scaled(0.85, due ? QFont::Bold : QFont::Normal);
    if (due) content.dateColour = theme.scheme.error;
    content.amount = upcomingAmountText(*words, row, type);
    content.amountFont = scaled(1.0, QFont::DemiBold);
    content.amountColour = kind;
    const ScheduledTransaction schedule = row.schedule;
    rows->addWidget(new HomeRow(
        QStringLiteral("upcoming-row-%1").arg(index++), std::move(content),
        [&container, context, schedule] { (void)openScheduleEntry(container, context, schedule); }, body));
  }
  return new HomePanel(QStringLiteral("home-upcoming"), words->homeCardUpcoming(), body,
                       [&container] { goToDestination(container, DestinationId::schedule); });
}

QWidget* forecastCard(StateContainer& container, const ScheduleLookAheadFigures& figures, const MoneyStyle& baseStyle) {
  if (!figures.hasForecast()) return nullptr;
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const AppTheme theme = lookAheadTheme(container);
  const QColor plain = theme.scheme.onSurface;
  auto* body = new QWidget();
  auto* grid = new QGridLayout(body);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(6);
  const QFont header = scaled(0.85, QFont::Bold);
  const char* const headers[] = {"Month", "Income", "Expense", "Net"};
  for (int c = 0; c < 4; ++c) {
    grid->setColumnStretch(c, 1);
    grid->addWidget(forecastCell(body, QStringLiteral("forecast-header-%1").arg(c), QString::fromLatin1(headers[c]),
                                 header, theme.scheme.onSurfaceVariant),
                    0, c);
  }
  auto* divider = new QFrame(body);
  divider->setObjectName(QStringLiteral("forecast-divider"));
  divider->setFixedHeight(1);
  divider->setAutoFillBackground(true);
  QPalette line = divider->palette();
  line.setColor(QPalette::Window, theme.scheme.outlineVariant);
  divider->setPalette(line);
  grid->addWidget(divider, 1, 0, 1, 4);

  const Decimal zero;
  const QFont text = scaled(1.0, QFont::Normal);
  const QFont strong = scaled(1.0, QFont::DemiBold);
  for (std::size_t m = 0; m < figures.forecast.size(); ++m) {
    const ForecastMonth& month = figures.forecast[m];
    const int r = static_cast<int>(m) + 2;
    const QString n = QString::number(m);
    grid->addWidget(forecastCell(body, QStringLiteral("forecast-month-") + n, month.label, text, plain), r, 0);
    const bool income = month.income > zero;
    grid->addWidget(forecastCell(body, QStringLiteral("forecast-income-") + n,
                                 income ? QStringLiteral("+") + baseStyle.format(month.income) : kDash, text,
                                 income ? theme.finance.positive : plain),
                    r, 1);
    const bool expense = month.expense > zero;
    grid->addWidget(forecastCell(body, QStringLiteral("forecast-expense-") + n,
                                 expense ? kMinus + baseStyle.format(month.expense) : kDash, text,
                                 expense ? theme.finance.negative : plain),
                    r, 2);
    const Decimal net = month.net();
    QString netText = kDash;
    QColor netColour = plain;
    if (net > zero) {
      netText = QStringLiteral("+") + baseStyle.format(net);
      netColour = theme.finance.positive;
    } else if (net < zero) {
      netText = kMinus + baseStyle.format(net.abs());
      netColour = theme.finance.negative;
    }
    grid->addWidget(forecastCell(body, QStringLiteral("forecast-net-") + n, netText, strong, netColour), r, 3);
  }
  return new HomePanel(QStringLiteral("home-forecast"), words->homeCardForecast(), body,
                       [&container] { goToDestination(container, DestinationId::schedule); });
}

}  // namespace pv
