// The legacy import page: reviews the plan of a Pennyvane Brackel export or
// data file (what it creates, what it stashes, its warnings), offers to
// tidy the payee names, refuses a document that already has accounts, takes
// a "pre-import" backup, imports through the import service and shows the
// outcome with a way to the register. It can read another export itself,
// off the UI thread. Shown over the window, as the statement import page
// is. UI thread only; closed() finishes on that thread.
#pragma once

#include <QString>
#include <QWidget>
#include <QtGlobal>

#include <map>
#include <memory>
#include <optional>

#include "core/money.h"
#include "import/legacy/import_plan.h"
#include "import/legacy/import_service.h"
#include "ledger/payees/payee_tidy_plan.h"
#include "ledger/payees/payee_tidy_service.h"
#include "ui/import/panels/pushed_import_page.h"

class QVBoxLayout;

namespace pv {

class StateContainer;
struct FileTypeGroup;

// "Pennyvane export": json and xml, before pickerTypeGroup.
[[nodiscard]] FileTypeGroup legacyExportFileTypeGroup();

// The tidy the preview offers for `plan`: its payees with their use by the
// plan's transactions, and the import rules of its stash. Lists no
// transaction changes.
struct LegacyTidyPreview {
  PayeeTidyPlan plan;
  std::map<qint64, QString> payeeNames;  // by legacy id
};
[[nodiscard]] LegacyTidyPreview legacyTidyPreview(const ImportPlan& plan);

// Whether the tidy would merge or rename a payee or change a transaction.
[[nodiscard]] bool tidyChangesAnything(const PayeeTidyPlan& plan);

// "Imported n accounts and n transactions." with the stash and warnings
// sentences; the counts are not grouped.
[[nodiscard]] QString importResultLine(const ImportReport& report);

class LegacyImportPage final : public PushedImportPage {
 public:
  // `container` must outlive the page and the import it starts. Without a
  // plan the page opens on the pick view. Deleted once closed.
  LegacyImportPage(StateContainer& container, std::shared_ptr<const ImportPlan> plan,
                   std::optional<QString> fileName, QWidget* parent = nullptr);

 private:
  void loadPlan(std::shared_ptr<const ImportPlan> plan);
  // Shows `plan` once the document has answered whether it is empty.
  void showPlan(std::shared_ptr<const ImportPlan> plan, std::optional<QString> fileName);
  void pickFile();
  void failPick(const QString& text);
  void run();
  void showTidyPreview();
  void goToRegister();

  // Builds the view the state selects in place of the one on show.
  void refresh();
  [[nodiscard]] QWidget* pickView();
  [[nodiscard]] QWidget* previewView();
  [[nodiscard]] QWidget* resultView();
  [[nodiscard]] QWidget* tidyCard(QWidget* parent);
  void addFoot(QWidget* view, QVBoxLayout* column);

  StateContainer& container_;
  NumberMarks marks_;

  bool busy_ = true;  // until the document has answered for the given plan
  std::optional<QString> errorText_;
  std::shared_ptr<const ImportPlan> plan_;
  std::optional<QString> fileName_;
  // None when the document could not say.
  std::optional<bool> documentEmpty_ = true;
  std::optional<ImportResult> result_;
  bool tidyChoice_ = true;
  std::optional<LegacyTidyPreview> tidyPreview_;
  std::optional<PayeeTidyOutcome> tidyOutcome_;
  std::optional<QString> tidyFailure_;
  quint64 pickGeneration_ = 0;

  QVBoxLayout* column_ = nullptr;
  QWidget* view_ = nullptr;
};

}  // namespace pv
