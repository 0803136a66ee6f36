#include "ui/accounts/form/account_form_notices.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "app/state/platform_values.h"
#include "app/state/state_container.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "ledger/editing/account_editor.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"

namespace pv {

QFuture<bool> askCurrencyChange(QWidget* parent, const QString& body) {
  auto promise = std::make_shared<QPromise<bool>>();
  promise->start();
  auto* question = new QDialog(parent);
  question->setObjectName(QStringLiteral("account-currency-question"));
  question->setWindowTitle(QStringLiteral("Change this account\u2019s currency?"));
  question->setAttribute(Qt::WA_DeleteOnClose);
  auto* column = new QVBoxLayout(question);
  column->addWidget(new QLabel(QStringLiteral("Change this account\u2019s currency?"), question));
  auto* text = plainLabel(body, question);
  text->setObjectName(QStringLiteral("account-currency-question-body"));
  text->setWordWrap(true);
  column->addWidget(text);
  auto* row = new QHBoxLayout;
  auto* no = new QPushButton(QStringLiteral("Cancel"), question);
  no->setObjectName(QStringLiteral("account-currency-cancel"));
  auto* yes = new QPushButton(QStringLiteral("Change currency"), question);
  yes->setObjectName(QStringLiteral("account-currency-change"));
  row->addStretch();
  row->addWidget(no);
  row->addWidget(yes);
  column->addLayout(row);
  QObject::connect(no, &QPushButton::clicked, question, &QDialog::reject);
  QObject::connect(yes, &QPushButton::clicked, question, &QDialog::accept);
  QObject::connect(question, &QDialog::finished, question, [promise](int result) {
    promise->addResult(result == QDialog::Accepted);
    promise->finish();
  });
  question->open();
  return promise->future();
}

void showAccountRenameNotice(QWidget* over, StateContainer& container, AppDatabase* db,
                             const AccountRenameFormulas& rename) {
  SnackBarHost* host = over != nullptr ? nearestSnackBarHost(over) : nullptr;
  if (host == nullptr || db == nullptr) return;
  const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
  const int n = rename.liveCount;
  SnackBarContent content;
  content.message = rename.nameHasQuote ? words->accountsRenameFormulasQuote(n, rename.oldName)
                                        : words->accountsRenameFormulas(n, rename.oldName, rename.newName);
  content.persistent = true;
  content.showCloseIcon = true;
  content.actionLabel = QStringLiteral("Undo");
  content.onAction = [db, undo = rename] { (void)AccountEditor::undoRename(*db, undo); };
  host->show(content);
}

}  // namespace pv
