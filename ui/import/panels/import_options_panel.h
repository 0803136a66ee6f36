// The options of a statement import: the date order and decimal separator
// (each marked when it was detected from the file) and, for CSV, the
// delimiter and the column layout with the form that maps columns by hand.
// The panel shows the options it is given and reports each choice to its
// actions; it changes nothing itself. UI thread only.
#pragma once

#include <QChar>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>

#include "import/statements/csv_column_map.h"
#include "import/statements/transaction_info.h"
#include "ui/import/statements/statement_import_options.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace pv {

inline constexpr int kMappedColumns = 20;  // "Column 1" to "Column 20"

// A switch between one signed amount column and separate withdrawal and
// deposit columns, then one drop-down per field: "Not present" (not for the
// date) or a column. Each choice reports the map with that one field changed.
class CustomCsvMappingForm final : public QWidget {
 public:
  struct Actions {
    std::function<void(bool)> singleAmountChanged;
    std::function<void(CsvColumnMap)> columnsChanged;
  };

  explicit CustomCsvMappingForm(Actions actions, QWidget* parent = nullptr);
  // `header`: the file's header cells, which name the columns; empty when
  // it has none.
  void setInputs(bool singleAmountColumn, const CsvColumnMap& columns, const QStringList& header = {});

 private:
  struct Field {
    CsvColumn column;
    QComboBox* choice = nullptr;
    QLabel* label = nullptr;
  };

  Actions actions_;
  QCheckBox* singleAmount_;
  std::array<Field, 9> fields_{};
  CsvColumnMap columns_;
  QStringList header_;
};

class ImportOptionsPanel final : public QWidget {
 public:
  struct Actions {
    std::function<void(QifDateFormat)> dateFormatChanged;
    std::function<void(QifDecimalSeparator)> decimalSeparatorChanged;
    std::function<void(bool)> legacyLayoutChanged;
    std::function<void(QChar)> delimiterChanged;
    std::function<void(bool)> singleAmountChanged;
    std::function<void(CsvColumnMap)> columnsChanged;
  };

  explicit ImportOptionsPanel(Actions actions, QWidget* parent = nullptr);
  // Shows `options`; the CSV options only for the csv format, the mapping form
  // only for the custom layout, its columns named by `header` when the file
  // has one.
  void setInputs(BankFeedFormat format, const StatementImportOptions& options, const QStringList& header = {});

 private:
  Actions actions_;
  QComboBox* dateFormat_;
  QComboBox* decimalSeparator_;
  QLabel* dateDetected_;
  QLabel* dateFromRegion_;
  QLabel* decimalDetected_;
  QWidget* csv_;
  QComboBox* delimiter_;
  QRadioButton* legacy_;
  QRadioButton* custom_;
  CustomCsvMappingForm* mapping_;
};

}  // namespace pv
