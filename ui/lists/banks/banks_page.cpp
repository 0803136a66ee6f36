#include "ui/lists/banks/banks_page.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

#include "app/state/async_value.h"
#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/entity_streams.h"
#include "app/state/future_value.h"
#include "app/state/shell_values.h"
#include "app/state/stream_value.h"
#include "app/text/app_localizations.h"
#include "core/future_watch.h"
#include "core/resilience.h"
#include "ledger/banks/bank_actions.h"
#include "ledger/banks/bank_seed.h"
#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/design/snack_bar.h"
#include "ui/foundation/design/symbol_icons.h"
#include "ui/lists/banks/bank_form_dialog.h"
#include "ui/lists/banks/bank_list_model.h"
#include "ui/lists/banks/bank_row_delegate.h"
#include "ui/lists/list_result_view.h"

namespace pv {
namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

BanksPage::BanksPage(StateContainer& state, QWidget* parent) : QWidget(parent), state_(state) {
  setObjectName(QStringLiteral("BanksPage"));
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  root->addWidget(stack_, 1);

  QProgressBar* loading = busyBar(QStringLiteral("banks-loading"), stack_);
  auto* loadingPage = new QWidget(stack_);
  auto* loadingLayout = new QVBoxLayout(loadingPage);
  loadingLayout->addWidget(loading, 0, Qt::AlignCenter);
  stack_->addWidget(loadingPage);

  error_ = plainLabel(stack_);
  error_->setObjectName(QStringLiteral("banks-error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(error_);

  auto* content = new QWidget(stack_);
  auto* column = new QVBoxLayout(content);
  auto* header = new QHBoxLayout();
  count_ = plainLabel(content);
  count_->setObjectName(QStringLiteral("banks-count"));
  count_->setForegroundRole(QPalette::PlaceholderText);  // muted
  header->addWidget(count_);
  seeding_ = new QProgressBar(content);
  seeding_->setObjectName(QStringLiteral("banks-seeding"));
  seeding_->setRange(0, 0);
  seeding_->setTextVisible(false);
  seeding_->setFixedSize(16, 16);
  seeding_->hide();
  header->addWidget(seeding_);
  header->addStretch(1);
  auto* deleteUnusedButton = new QPushButton(literalText(QStringLiteral("Delete unused banks")), content);
  deleteUnusedButton->setObjectName(QStringLiteral("banks-delete-unused"));
  connect(deleteUnusedButton, &QPushButton::clicked, this, [this] { deleteUnused(); });
  header->addWidget(deleteUnusedButton);
  column->addLayout(header);
  column->addWidget(divider(content));

  body_ = new QStackedWidget(content);
  auto* empty = new QWidget(body_);
  empty->setObjectName(QStringLiteral("banks-empty"));
  auto* emptyColumn = new QVBoxLayout(empty);
  emptyColumn->addStretch(1);
  auto* icon = plainLabel(empty);
  icon->setPixmap(symbolIcon(Symbol::bank, palette().color(QPalette::PlaceholderText), 48).pixmap(48, 48));
  emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
  auto* emptyTitle = new QLabel(QStringLiteral("No banks yet"), empty);
  QFont headline = emptyTitle->font();
  headline.setPointSizeF(headline.pointSizeF() * 1.3);
  emptyTitle->setFont(headline);
  emptyColumn->addWidget(emptyTitle, 0, Qt::AlignHCenter);
  auto* emptyHint = new QLabel(QStringLiteral("Add a bank, or pick one from the catalog when adding an account."), empty);
  emptyHint->setForegroundRole(QPalette::PlaceholderText);
  emptyHint->setWordWrap(true);
  emptyHint->setAlignment(Qt::AlignHCenter);
  emptyColumn->addWidget(emptyHint);
  emptyColumn->addStretch(1);
  body_->addWidget(empty);

  model_ = new BankListModel(this);
  list_ = new QListView(body_);
  list_->setObjectName(QStringLiteral("banks-list"));
  list_->setModel(model_);
  delegate_ = new BankRowDelegate(*list_, *model_);
  delegate_->setOnActivated([this](const QModelIndex& index, int control) {
    const Bank bank = model_->rowAt(index.row());
    if (control == static_cast<int>(BankControl::remove)) {
      deleteBank(bank);
    } else {
      openBankDialog(bank);
    }
  });
  body_->addWidget(list_);
  column->addWidget(body_, 1);

  auto* addButton = new QPushButton(symbolIcon(Symbol::add, palette().color(QPalette::ButtonText)),
                                    literalText(QStringLiteral("Add bank")), content);
  addButton->setObjectName(QStringLiteral("banks-add"));
  connect(addButton, &QPushButton::clicked, this, [this] { openBankDialog(std::nullopt); });
  column->addWidget(addButton, 0, Qt::AlignRight);
  stack_->addWidget(content);

  state_.observe(this, banksStreamProvider, [this](const AsyncValue<std::vector<Bank>>& banks) {
    if (banks.isLoading()) {
      stack_->setCurrentIndex(0);
    } else if (const AsyncError* error = banks.errorOrNull()) {
      error_->setText(l10nOf(this)->banksLoadFailed(errorText(error->error)));
      stack_->setCurrentIndex(1);
    } else {
      showBanks(banks.value());
      stack_->setCurrentIndex(2);
    }
  });
  // Watching it seeds an empty document once; a failed seeding says nothing.
  state_.observe(this, bankSeedProvider,
                 [this](const AsyncValue<bool>& seeded) { seeding_->setVisible(seeded.isLoading()); });
}

void BanksPage::showBanks(const std::vector<Bank>& banks) {
  count_->setText(l10nOf(this)->banksCount(static_cast<int>(banks.size())));
  body_->setCurrentIndex(banks.empty() ? 0 : 1);
  model_->setRows(banks);
}

void BanksPage::openBankDialog(const std::optional<Bank>& bank) {
  if (dialog_ != nullptr) return;
  dialog_ = new BankFormDialog(state_, bank, this);
  dialog_->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog_, &QDialog::finished, this, [this] { dialog_ = nullptr; });
  dialog_->open();
}

void BanksPage::deleteBank(const Bank& bank) {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  // Failures other than the refusal leave the bank listed, as it still is.
  whenFinished(this, BankActions(*db, l10nOf(this)).remove(bank.id),
               [this, document = std::weak_ptr<AppDatabase>(db)](const QFuture<ListResult>& done) {
                 if (holdsValue(done)) showListResult(*this, state_, document, done.result());
               });
}

void BanksPage::deleteUnused() {
  const std::shared_ptr<AppDatabase> db = state_.read(documentManagerProvider).database;
  if (!db) return;
  // Failures say nothing, here as when deleting one bank.
  whenFinished(this, BankActions(*db, l10nOf(this)).deleteUnused(false), [this, db](const QFuture<ListResult>& found) {
    if (!isVisible() || !holdsValue(found)) return;
    const ListResult result = found.result();
    const auto* question = std::get_if<ListQuestion>(&result);
    if (question == nullptr) return showListResult(*this, state_, db, result);
    auto* ask = new QDialog(this);
    ask->setObjectName(QStringLiteral("banks-delete-unused-dialog"));
    ask->setWindowTitle(QStringLiteral("Delete unused banks"));
    ask->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(ask);
    auto* words = plainLabel(question->words, ask);
    words->setObjectName(QStringLiteral("banks-delete-unused-question"));
    words->setWordWrap(true);
    layout->addWidget(words);
    auto* buttons = new QDialogButtonBox(ask);
    QPushButton* no = buttons->addButton(literalText(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    no->setObjectName(QStringLiteral("banks-delete-unused-cancel"));
    QPushButton* yes = buttons->addButton(literalText(QStringLiteral("Delete")), QDialogButtonBox::AcceptRole);
    yes->setObjectName(QStringLiteral("banks-delete-unused-confirm"));
    QObject::connect(no, &QPushButton::clicked, ask, &QDialog::reject);
    QObject::connect(yes, &QPushButton::clicked, ask, &QDialog::accept);
    layout->addWidget(buttons);
    // Dismissing the question counts as no.
    QObject::connect(ask, &QDialog::accepted, this, [this, db] {
      whenFinished(this, BankActions(*db, l10nOf(this)).deleteUnused(true),
                   [this, document = std::weak_ptr<AppDatabase>(db)](const QFuture<ListResult>& done) {
                     if (holdsValue(done)) showListResult(*this, state_, document, done.result());
                   });
    });
    ask->open();
  });
}

}  // namespace pv
