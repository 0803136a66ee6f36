// The statement import page: one bank statement file (QIF, OFX/QFX/OFC or
// CSV) into one account the user chooses. It guesses the file's date order
// and decimal separator, lets the user correct them and the CSV layout,
// previews the import live (debounced on the import clock) and imports
// through the statement import service after a "pre-import" backup.
// Shown over the window, as the onboarding chooser is. UI thread only;
// closed() finishes on that thread.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <memory>
#include <optional>

#include "core/money.h"
#include "import/statements/bank_feed_import_service.h"
#include "import/statements/transaction_info.h"
#include "ui/import/panels/pushed_import_page.h"
#include "ui/import/statements/statement_import_options.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pv {

class Clock;
class ElidedLinesLabel;
class ImportOptionsPanel;
class PreviewPanel;
class StateContainer;
class Timer;
struct FileTypeGroup;

inline constexpr int kPreviewDebounceMs = 250;

// "Bank statements": qif, ofx, qfx, ofc and csv, before pickerTypeGroup.
[[nodiscard]] FileTypeGroup statementFileTypeGroup();

class BankFeedImportPage final : public PushedImportPage {
 public:
  // `container` must outlive the page. With a text and a known format the
  // options are seeded from it once the page has first been shown. Deleted
  // once closed.
  BankFeedImportPage(StateContainer& container, std::optional<QString> fileName, std::optional<QString> fileText,
                     BankFeedFormat format, QWidget* parent = nullptr);
  ~BankFeedImportPage() override;

  // The options in force, for the screens' tests.
  [[nodiscard]] const StatementImportOptions& options() const noexcept { return options_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildScreen();
  void observeValues();
  void showAccounts();
  void chooseAccount(int index);
  void pickFile();
  void seedOptionsFromFile();
  void schedulePreview();
  void runPreview();
  void runImport();
  void finishImport(const QFuture<BankFeedImportReport>& done);
  void failPick();
  // Drops the pending preview and any that is running.
  void dropPreview();
  [[nodiscard]] bool canImport() const;
  // Brings every control in line with the state.
  void refresh();

  StateContainer& container_;
  std::shared_ptr<Clock> clock_;
  bool seeded_ = false;

  std::optional<qint64> targetAccountId_;
  std::optional<QString> fileName_;
  std::optional<QString> fileText_;
  BankFeedFormat format_;
  bool documentOpen_ = false;
  bool busy_ = false;
  std::optional<QString> errorText_;
  std::optional<BankFeedImportReport> report_;
  StatementImportOptions options_;
  std::optional<BankFeedPreviewResult> previewResult_;
  bool previewing_ = false;
  std::optional<QString> previewError_;
  std::unique_ptr<Timer> previewTimer_;
  quint64 previewGeneration_ = 0;
  NumberMarks marks_;

  QVBoxLayout* reportSlot_ = nullptr;
  QWidget* reportCard_ = nullptr;
  QProgressBar* accountsLoading_ = nullptr;
  QLabel* accountsError_ = nullptr;
  QComboBox* account_ = nullptr;
  QPushButton* choose_ = nullptr;
  ElidedLinesLabel* fileLabel_ = nullptr;
  QLabel* formatLine_ = nullptr;
  QLabel* errorLine_ = nullptr;
  ImportOptionsPanel* optionsPanel_ = nullptr;
  PreviewPanel* previewPanel_ = nullptr;
  QProgressBar* busyIndicator_ = nullptr;
  QPushButton* import_ = nullptr;
};

}  // namespace pv
