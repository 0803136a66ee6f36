#include "ui/import/panels/import_options_panel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "ui/import/panels/import_cards.h"

namespace pv {

namespace {

struct MappedField {
  CsvColumn column;
  const char* label;
  const char* name;
};

// In the form's order; the amount stands in for withdrawal and deposit.
constexpr std::array<MappedField, 9> kFields{{
    {CsvColumn::date, "Date *", "date"},
    {CsvColumn::payee, "Payee", "payee"},
    {CsvColumn::category, "Category", "category"},
    {CsvColumn::number, "Number", "number"},
    {CsvColumn::status, "Status", "status"},
    {CsvColumn::amount, "Amount", "amount"},
    {CsvColumn::withdrawal, "Withdrawal", "withdrawal"},
    {CsvColumn::deposit, "Deposit", "deposit"},
    {CsvColumn::comment, "Comment", "comment"},
}};

void select(QComboBox& box, const QVariant& value) {
  const QSignalBlocker quiet(box);
  box.setCurrentIndex(box.findData(value));
}

// A drop-down that turns only when it has the focus: a wheel over it
// scrolls the page instead.
class WheelSafeComboBox final : public QComboBox {
 public:
  explicit WheelSafeComboBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    if (!hasFocus()) {
      event->ignore();
      return;
    }
    QComboBox::wheelEvent(event);
  }
};

QString columnName(int column, const QStringList& header) {
  const QString number = QString::number(column + 1);
  if (column < header.size() && !header.at(column).isEmpty()) {
    return header.at(column) + QStringLiteral(" (column ") + number + u')';
  }
  return QStringLiteral("Column ") + number;
}

QLabel* detectedTag(const QString& name, QWidget* parent) {
  QLabel* tag = importText(QStringLiteral("\u2726 auto-detected"), parent, -1, 0.85);
  tag->setObjectName(name);
  tag->setForegroundRole(QPalette::Link);
  tag->hide();
  return tag;
}

}  // namespace

CustomCsvMappingForm::CustomCsvMappingForm(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), columns_(CsvColumnMap::legacyLayout()) {
  setObjectName(QStringLiteral("import-custom-mapping"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 4, 0, 0);
  singleAmount_ = new QCheckBox(QStringLiteral("Single signed amount column"), this);
  singleAmount_->setObjectName(QStringLiteral("import-single-amount"));
  layout->addWidget(singleAmount_);
  QLabel* subtitle = importText(QStringLiteral("Off = separate withdrawal/deposit columns"), this, -1, 0.85);
  subtitle->setObjectName(QStringLiteral("import-single-amount-subtitle"));
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  layout->addWidget(subtitle);
  connect(singleAmount_, &QCheckBox::toggled, this, [this](bool on) {
    if (actions_.singleAmountChanged) actions_.singleAmountChanged(on);
  });

  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const MappedField& mapped = kFields[i];
    auto* choice = new WheelSafeComboBox(this);
    choice->setObjectName(QStringLiteral("import-column-") + QLatin1String(mapped.name));
    if (mapped.column != CsvColumn::date) choice->addItem(QStringLiteral("Not present"), -1);
    for (int column = 0; column < kMappedColumns; ++column) choice->addItem(columnName(column, {}), column);
    auto* label = new QLabel(QLatin1String(mapped.label), this);
    label->setObjectName(QStringLiteral("import-column-label-") + QLatin1String(mapped.name));
    label->setBuddy(choice);
    form->addRow(label, choice);
    fields_[i] = Field{mapped.column, choice, label};
    connect(choice, &QComboBox::activated, this, [this, choice, column = mapped.column](int index) {
      const CsvColumnMap changed = columns_.with(column, choice->itemData(index).toInt());
      if (actions_.columnsChanged) actions_.columnsChanged(changed);
    });
  }
  layout->addLayout(form);
}

void CustomCsvMappingForm::setInputs(bool singleAmountColumn, const CsvColumnMap& columns,
                                     const QStringList& header) {
  columns_ = columns;
  if (header != header_) {
    header_ = header;
    for (const Field& field : fields_) {
      const int first = field.column == CsvColumn::date ? 0 : 1;
      for (int column = 0; column < kMappedColumns; ++column) {
        field.choice->setItemText(first + column, columnName(column, header_));
      }
    }
  }
  {
    const QSignalBlocker quiet(singleAmount_);
    singleAmount_->setChecked(singleAmountColumn);
  }
  for (const Field& field : fields_) {
    select(*field.choice, columns.index(field.column));
    const bool shown = field.column == CsvColumn::amount ? singleAmountColumn
                       : field.column == CsvColumn::withdrawal || field.column == CsvColumn::deposit
                           ? !singleAmountColumn
                           : true;
    field.choice->setVisible(shown);
    field.label->setVisible(shown);
  }
}

ImportOptionsPanel::ImportOptionsPanel(Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("import-options"));
  setProperty("card", true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 14, 16, 14);
  QLabel* title = importText(QStringLiteral("Import options"), this, QFont::Bold, 1.1);
  title->setObjectName(QStringLiteral("import-options-title"));
  layout->addWidget(title);

  auto* sideBySide = new QGridLayout;
  const auto labelled = [&](int column, const QString& text, QLabel* tag, QComboBox* box) {
    auto* heading = new QHBoxLayout;
    auto* label = new QLabel(text, this);
    label->setObjectName(box->objectName() + QStringLiteral("-label"));
    label->setBuddy(box);
    heading->addWidget(label);
    heading->addWidget(tag);
    heading->addStretch(1);
    sideBySide->addLayout(heading, 0, column);
    sideBySide->addWidget(box, 1, column);
  };
  dateFormat_ = new WheelSafeComboBox(this);
  dateFormat_->setObjectName(QStringLiteral("import-date-format"));
  dateFormat_->addItem(QStringLiteral("Month/Day/Year (US)"), static_cast<int>(QifDateFormat::monthDayYear));
  dateFormat_->addItem(QStringLiteral("Day/Month/Year (European)"), static_cast<int>(QifDateFormat::dayMonthYear));
  dateFormat_->addItem(QStringLiteral("Year/Month/Day (ISO)"), static_cast<int>(QifDateFormat::yearMonthDay));
  dateDetected_ = detectedTag(QStringLiteral("import-date-format-detected"), this);
  labelled(0, QStringLiteral("Date format"), dateDetected_, dateFormat_);
  decimalSeparator_ = new WheelSafeComboBox(this);
  decimalSeparator_->setObjectName(QStringLiteral("import-decimal-separator"));
  decimalSeparator_->addItem(QStringLiteral("Period (1,000.50)"), static_cast<int>(QifDecimalSeparator::period));
  decimalSeparator_->addItem(QStringLiteral("Comma (1.000,50)"), static_cast<int>(QifDecimalSeparator::comma));
  decimalDetected_ = detectedTag(QStringLiteral("import-decimal-separator-detected"), this);
  labelled(1, QStringLiteral("Decimal separator"), decimalDetected_, decimalSeparator_);
  layout->addLayout(sideBySide);
  dateFromRegion_ = importText(QString(), this, -1, 0.85);
  dateFromRegion_->setObjectName(QStringLiteral("import-date-format-assumed"));
  dateFromRegion_->setWordWrap(true);
  dateFromRegion_->setForegroundRole(QPalette::PlaceholderText);
  dateFromRegion_->hide();
  layout->addWidget(dateFromRegion_);
  connect(dateFormat_, &QComboBox::activated, this, [this](int index) {
    if (actions_.dateFormatChanged) {
      actions_.dateFormatChanged(static_cast<QifDateFormat>(dateFormat_->itemData(index).toInt()));
    }
  });
  connect(decimalSeparator_, &QComboBox::activated, this, [this](int index) {
    if (actions_.decimalSeparatorChanged) {
      actions_.decimalSeparatorChanged(static_cast<QifDecimalSeparator>(decimalSeparator_->itemData(index).toInt()));
    }
  });

  csv_ = new QWidget(this);
  csv_->setObjectName(QStringLiteral("import-csv-options"));
  auto* csv = new QVBoxLayout(csv_);
  csv->setContentsMargins(0, 8, 0, 0);
  auto* divider = new QFrame(csv_);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setForegroundRole(QPalette::Midlight);
  csv->addWidget(divider);
  QLabel* mappingTitle = importText(QStringLiteral("Column mapping"), csv_, QFont::DemiBold);
  mappingTitle->setObjectName(QStringLiteral("import-column-mapping-title"));
  csv->addWidget(mappingTitle);
  auto* delimiterRow = new QHBoxLayout;
  delimiter_ = new WheelSafeComboBox(csv_);
  delimiter_->setObjectName(QStringLiteral("import-delimiter"));
  delimiter_->addItem(QStringLiteral("Comma ( , )"), QStringLiteral(","));
  delimiter_->addItem(QStringLiteral("Semicolon ( ; )"), QStringLiteral(";"));
  delimiter_->addItem(QStringLiteral("Tab"), QStringLiteral("\t"));
  auto* delimiterLabel = new QLabel(QStringLiteral("Delimiter:"), csv_);
  delimiterLabel->setObjectName(QStringLiteral("import-delimiter-label"));
  delimiterLabel->setBuddy(delimiter_);
  delimiterRow->addWidget(delimiterLabel);
  delimiterRow->addWidget(delimiter_);
  delimiterRow->addStretch(1);
  csv->addLayout(delimiterRow);
  connect(delimiter_, &QComboBox::activated, this, [this](int index) {
    if (actions_.delimiterChanged) actions_.delimiterChanged(delimiter_->itemData(index).toString().at(0));
  });

  legacy_ = new QRadioButton(QStringLiteral("Pennyvane legacy layout (9 columns)"), csv_);
  legacy_->setObjectName(QStringLiteral("import-layout-legacy"));
  custom_ = new QRadioButton(QStringLiteral("Custom \u2014 map columns myself"), csv_);
  custom_->setObjectName(QStringLiteral("import-layout-custom"));
  auto* layouts = new QButtonGroup(csv_);
  layouts->addButton(legacy_);
  layouts->addButton(custom_);
  csv->addWidget(legacy_);
  csv->addWidget(custom_);
  connect(legacy_, &QRadioButton::clicked, this, [this] {
    if (actions_.legacyLayoutChanged) actions_.legacyLayoutChanged(true);
  });
  connect(custom_, &QRadioButton::clicked, this, [this] {
    if (actions_.legacyLayoutChanged) actions_.legacyLayoutChanged(false);
  });

  mapping_ = new CustomCsvMappingForm(
      {[this](bool on) {
         if (actions_.singleAmountChanged) actions_.singleAmountChanged(on);
       },
       [this](CsvColumnMap columns) {
         if (actions_.columnsChanged) actions_.columnsChanged(columns);
       }},
      csv_);
  csv->addWidget(mapping_);
  layout->addWidget(csv_);
}

void ImportOptionsPanel::setInputs(BankFeedFormat format, const StatementImportOptions& options,
                                   const QStringList& header) {
  select(*dateFormat_, static_cast<int>(options.dateFormat));
  select(*decimalSeparator_, static_cast<int>(options.decimalSeparator));
  dateDetected_->setVisible(options.dateFormatDetected);
  const bool fromRegion = options.dateFormatFromRegion && format != BankFeedFormat::ofx;
  dateFromRegion_->setVisible(fromRegion);
  dateFromRegion_->setText(fromRegion ? QStringLiteral("No date in this file tells the day from the month: read as ") +
                                            dateFormat_->currentText() +
                                            QStringLiteral(", as your region writes dates.")
                                      : QString());
  decimalDetected_->setVisible(options.decimalSeparatorDetected);
  csv_->setVisible(format == BankFeedFormat::csv);
  select(*delimiter_, QString(options.delimiter));
  {
    const QSignalBlocker quietLegacy(legacy_);
    const QSignalBlocker quietCustom(custom_);
    (options.useLegacyLayout ? legacy_ : custom_)->setChecked(true);
  }
  mapping_->setVisible(!options.useLegacyLayout);
  mapping_->setInputs(options.singleAmountColumn, options.customColumns, header);
}

}  // namespace pv
