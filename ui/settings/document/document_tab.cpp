#include "ui/settings/document/document_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/preferences/document_preferences.h"
#include "app/state/ledger_values.h"
#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "ui/calculators/dialogs/show_calculators.h"
#include "ui/documents/backups/backup_section.h"
#include "ui/documents/doctor/doctor_dialog.h"
#include "ui/foundation/design/app_icons.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/settings/document/security_section.h"
#include "ui/settings/section_title.h"
#include "ui/settings/settings_icons.h"
#include "ui/settings/settings_rows.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kFutureBillsChoices[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 18, 24, 36, 48, 60};

QLabel* rowLabel(const QString& text, QWidget* parent) {
  QLabel* label = plainLabel(text, parent);
  QFont large = label->font();
  large.setPointSizeF(large.pointSizeF() * 1.05);
  label->setFont(large);
  return label;
}

// A row inset 8 pixels above and below.
QVBoxLayout* insetRow(QWidget* row) {
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 8, 0, 8);
  column->setSpacing(6);
  return column;
}

SettingsRow* actionRow(const QString& name, const QString& title, const QString& subtitle, const QIcon& icon,
                       QWidget* parent) {
  auto* row = new SettingsRow(title, subtitle, true, parent);
  row->setObjectName(name);
  row->setIcon(icon);
  if (subtitle.isEmpty()) row->subtitle().hide();
  return row;
}

}  // namespace

std::span<const int> futureBillsChoices() { return kFutureBillsChoices; }

QString futureBillsLabel(const AppLocalizations& words, int months) {
  if (months == 0) return u"None"_s;
  if (months >= 12 && months % 12 == 0) return words.settingsFutureBillsYears(months / 12);
  return words.settingsFutureBillsMonths(months);
}

int fiscalMonthLength(int month) {
  switch (month) {
    case 2: return 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}

DocumentTab::DocumentTab(StateContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
  setObjectName(u"settings-document"_s);
  auto* column = new QVBoxLayout(this);
  column->setSpacing(0);

  column->addWidget(new SectionTitle(u"Security"_s, this));
  column->addWidget(noteLine(u"Encrypt this device's copy of this document with a password \u2014 the file itself "
                             u"stays unreadable without it."_s,
                             this));
  column->addSpacing(8);
  column->addWidget(new SecuritySection(container_, this));
  column->addWidget(new StaleContainerNotice(container_, this));

  column->addSpacing(28);
  column->addWidget(new SectionTitle(u"Backups"_s, this));
  column->addWidget(noteLine(u"Automatic snapshots are taken before imports and schema upgrades. You can also back "
                             u"up at any time and restore from any snapshot."_s,
                             this));
  column->addSpacing(8);
  backups_ = new BackupSection(container_, documentManagerBackupActions(container_), this);
  column->addWidget(backups_);
  column->addSpacing(12);
  column->addWidget(settingsDivider(this));

  auto* switchRow = new QWidget(this);
  duplicateWarning_ = new QCheckBox(switchRow);
  duplicateWarning_->setObjectName(u"duplicate-check-warning-switch"_s);
  setLiteralText(*duplicateWarning_, u"Show duplicate check warning"_s);
  insetRow(switchRow)->addWidget(duplicateWarning_);
  column->addWidget(switchRow);
  connect(duplicateWarning_, &QCheckBox::toggled, this,
          [this](bool on) { reportWrite(container_.controller(duplicateCheckWarningProvider).set(on)); });
  container_.observe(this, duplicateCheckWarningProvider, [this](const AsyncValue<bool>& warning) {
    // On until the document says otherwise.
    const QSignalBlocker quiet(duplicateWarning_);
    duplicateWarning_->setChecked(!(warning.hasData() && !warning.value()));
  });

  column->addWidget(futureBillsRow());
  column->addWidget(fiscalYearRow());
  column->addWidget(settingsDivider(this));

  const QColor ink = palette().color(QPalette::WindowText);
  SettingsRow* doctor = actionRow(u"settings-check-document"_s, u"Check document…"_s,
                                  u"Scan for and repair data-integrity issues (Document Doctor)"_s,
                                  healthShieldIcon(ink), this);
  connect(doctor, &QAbstractButton::clicked, this, [this] { (void)showDoctorDialog(this, container_); });
  column->addWidget(doctor);
  SettingsRow* loan = actionRow(u"settings-loan-calculator"_s, u"Loan calculator"_s, {}, quoteSheetIcon(ink), this);
  connect(loan, &QAbstractButton::clicked, this, [this] { (void)showLoanCalculator(this, container_); });
  column->addWidget(loan);
  SettingsRow* savings =
      actionRow(u"settings-savings-calculator"_s, u"Savings calculator"_s, {}, appIcon(AppIcon::savings, ink), this);
  connect(savings, &QAbstractButton::clicked, this, [this] { (void)showSavingsCalculator(this, container_); });
  column->addWidget(savings);
  SettingsRow* mortgage =
      actionRow(u"settings-mortgage-calculator"_s, u"Mortgage calculator"_s, {}, houseIcon(ink), this);
  connect(mortgage, &QAbstractButton::clicked, this, [this] { (void)showMortgageCalculator(this, container_); });
  column->addWidget(mortgage);
  column->addStretch(1);
}

QWidget* DocumentTab::futureBillsRow() {
  auto* row = new QWidget(this);
  QVBoxLayout* column = insetRow(row);
  column->addWidget(rowLabel(u"Display future bills for"_s, row));
  futureBills_ = choiceList(u"settings-future-bills"_s, row);
  const std::shared_ptr<const AppLocalizations> words = container_.read(liveCatalogueProvider);
  for (const int months : kFutureBillsChoices) futureBills_->addItem(futureBillsLabel(*words, months), months);
  column->addWidget(futureBills_, 0, Qt::AlignLeft);
  connect(futureBills_, &QComboBox::activated, this, [this](int index) {
    reportWrite(container_.controller(futureBillsMonthsProvider).set(futureBills_->itemData(index).toInt()));
  });
  container_.observe(this, futureBillsMonthsProvider, [this](const AsyncValue<int>& months) {
    const int shown = months.hasData() ? months.value() : 0;
    selectQuietly(*futureBills_, std::max(0, futureBills_->findData(shown)));
  });
  return row;
}

QWidget* DocumentTab::fiscalYearRow() {
  auto* row = new QWidget(this);
  QVBoxLayout* column = insetRow(row);
  column->addWidget(rowLabel(u"First day of the fiscal year"_s, row));
  auto* lists = new QWidget(row);
  auto* flow = new FlowLayout(16, 16, lists);
  flow->setContentsMargins(0, 0, 0, 0);
  fiscalMonth_ = choiceList(u"settings-fiscal-month"_s, lists, 200);
  fiscalMonth_->setFixedWidth(200);
  const QLocale locale;
  for (int month = 1; month <= 12; ++month) fiscalMonth_->addItem(locale.toString(QDate(2000, month, 1), u"MMMM"_s));
  fiscalDay_ = choiceList(u"settings-fiscal-day"_s, lists, 90);
  fiscalDay_->setFixedWidth(90);
  flow->addWidget(fiscalMonth_);
  flow->addWidget(fiscalDay_);
  column->addWidget(lists);

  auto current = [this] {
    const AsyncValue<FiscalYearStart> start = container_.read(fiscalYearStartProvider);
    return start.hasData() ? start.value() : FiscalYearStart();
  };
  connect(fiscalMonth_, &QComboBox::activated, this, [this, current](int index) {
    reportWrite(container_.controller(fiscalYearStartProvider).set(index + 1, current().day()));
  });
  connect(fiscalDay_, &QComboBox::activated, this, [this, current](int index) {
    reportWrite(container_.controller(fiscalYearStartProvider).set(current().month(), index + 1));
  });
  container_.observe(this, fiscalYearStartProvider, [this](const AsyncValue<FiscalYearStart>&) { refreshFiscalYear(); });
  return row;
}

void DocumentTab::refreshFiscalYear() {
  const AsyncValue<FiscalYearStart> loaded = container_.read(fiscalYearStartProvider);
  const FiscalYearStart start = loaded.hasData() ? loaded.value() : FiscalYearStart();
  selectQuietly(*fiscalMonth_, start.month() - 1);
  const int days = fiscalMonthLength(start.month());
  if (fiscalDay_->count() != days) {
    const QSignalBlocker quiet(fiscalDay_);
    fiscalDay_->clear();
    for (int day = 1; day <= days; ++day) fiscalDay_->addItem(QString::number(day));
  }
  selectQuietly(*fiscalDay_, std::min(start.day(), days) - 1);
}

void DocumentTab::reportWrite(const QFuture<void>& write) {
  whenFinished(this, write, [this](const QFuture<void>& ended) {
    if (const std::exception_ptr error = failureOf(ended)) {
      if (SnackBarHost* host = nearestSnackBarHost(this)) {
        (void)showFailureSnackBarOnce(*host, classifyFault(error).message());
      }
    }
  });
}

}  // namespace pv
