#include "ui/reports/favourites/favorite_dialogs.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

#include "app/state/state_container.h"
#include "core/future_watch.h"
#include "reports/state/favorite_reports_state.h"
#include "reports/state/report_state.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

const char* const kEmptyName = "Report name cannot be empty!";

QLabel* errorLabel(const char* key, QWidget* parent) {
  auto* label = plainLabel(parent);
  label->setObjectName(QString::fromLatin1(key));
  QPalette error = label->palette();
  error.setColor(QPalette::WindowText, QColor(0xb3, 0x26, 0x1e));
  label->setPalette(error);
  label->setWordWrap(true);
  label->hide();
  return label;
}

QPushButton* actionButton(QDialogButtonBox* box, const QString& text, const char* key, QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(text, role);
  button->setObjectName(QString::fromLatin1(key));
  button->setAutoDefault(false);
  return button;
}

// Runs the dialog over `context` from the heap: a context destroyed while
// it runs takes the dialog with it.
template <class D, class After>
void runModal(D* dialog, After after) {
  const QPointer<D> alive(dialog);
  dialog->exec();
  if (alive.isNull()) return;
  after(*dialog);
  delete dialog;
}

std::exception_ptr failureIn(const auto& future) { return failureOf(future); }

}  // namespace

bool askOverwrite(QWidget* context) {
  auto* dialog = new QDialog(context);
  dialog->setObjectName(QStringLiteral("favorite-overwrite"));
  dialog->setWindowTitle(QStringLiteral("Add report to favorites"));
  auto* layout = new QVBoxLayout(dialog);
  layout->addWidget(new QLabel(QStringLiteral("There already is an existing report with the same name. Overwrite it?"),
                               dialog));
  auto* box = new QDialogButtonBox(dialog);
  actionButton(box, QStringLiteral("Yes"), "favorite-overwrite-yes", QDialogButtonBox::YesRole);
  actionButton(box, QStringLiteral("No"), "favorite-overwrite-no", QDialogButtonBox::NoRole);
  layout->addWidget(box);
  bool yes = false;
  QObject::connect(box, &QDialogButtonBox::clicked, dialog, [dialog, box, &yes](QAbstractButton* button) {
    yes = box->buttonRole(button) == QDialogButtonBox::YesRole;
    dialog->done(yes ? QDialog::Accepted : QDialog::Rejected);
  });
  bool answer = false;
  runModal(dialog, [&](QDialog& shown) { answer = shown.result() == QDialog::Accepted && yes; });
  return answer;
}

// ----- add -----

AddFavoriteDialog::AddFavoriteDialog(StateContainer& container, FavoriteFailure failure, QWidget* parent)
    : QDialog(parent),
      container_(container),
      failure_(std::move(failure)),
      field_(new QLineEdit(this)),
      error_(errorLabel("favorite-name-error", this)),
      choices_(new QToolButton(this)) {
  setObjectName(QStringLiteral("favorite-add-dialog"));
  setWindowTitle(QStringLiteral("Add report to favorites"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Report name"), this));
  auto* row = new QHBoxLayout;
  field_->setObjectName(QStringLiteral("favorite-name-field"));
  field_->setFixedWidth(360);
  row->addWidget(field_);
  choices_->setObjectName(QStringLiteral("favorite-name-choices"));
  choices_->setArrowType(Qt::DownArrow);
  choices_->setPopupMode(QToolButton::InstantPopup);
  choices_->setMenu(new QMenu(choices_));
  choices_->hide();
  row->addWidget(choices_);
  layout->addLayout(row);
  layout->addWidget(error_);
  auto* box = new QDialogButtonBox(this);
  actionButton(box, QStringLiteral("Cancel"), "favorite-cancel", QDialogButtonBox::RejectRole);
  QPushButton* ok = actionButton(box, QStringLiteral("OK"), "favorite-ok", QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, [this] { submit(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
  container_.observe(this, favoriteReportsProvider, [this](const AsyncValue<FavoriteReports>& value) {
    QMenu* menu = choices_->menu();
    menu->clear();
    const FavoriteReports* list = value.dataOrNull();
    choices_->setVisible(list != nullptr && !(*list)->favorites().empty());
    if (list == nullptr) return;
    for (const QString& name : (*list)->names()) {
      QObject::connect(addLiteralAction(*menu, name), &QAction::triggered, this, [this, name] {
        field_->setText(name);
        error_->hide();
      });
    }
  });
  field_->setFocus();
}

void AddFavoriteDialog::showError(const QString& text) {
  error_->setText(text);
  error_->show();
}

void AddFavoriteDialog::submit() {
  if (busy_) return;
  busy_ = true;
  const FavoriteReport report{field_->text(), container_.read(selectedReportProvider),
                              container_.read(reportCriteriaProvider)};
  // One attempt, and the overwrite one when the user says so.
  auto attempt = std::make_shared<std::function<void(bool)>>();
  *attempt = [this, report, weak = std::weak_ptr(attempt)](bool overwrite) {
    whenFinished(this, container_.controller(favoriteReportsProvider).add(report, overwrite),
                 [this, overwrite, attempt = weak.lock()](const QFuture<FavoriteAddOutcome>& ended) {
                   if (const std::exception_ptr error = failureIn(ended)) {
                     finish(std::nullopt, error);
                     return;
                   }
                   if (!isVisible()) {
                     busy_ = false;
                     return;
                   }
                   const FavoriteAddOutcome outcome = ended.result();
                   if (outcome == FavoriteAddOutcome::exists && !overwrite) {
                     const QPointer<AddFavoriteDialog> self(this);
                     const bool yes = askOverwrite(this);
                     if (self.isNull()) return;
                     if (!yes || !isVisible()) {
                       busy_ = false;
                       return;
                     }
                     (*attempt)(true);
                     return;
                   }
                   finish(static_cast<int>(outcome), nullptr);
                 });
  };
  (*attempt)(false);
}

void AddFavoriteDialog::finish(const std::optional<int>& outcome, const std::exception_ptr& error) {
  busy_ = false;
  if (error) {
    if (failure_) failure_(error);
    return;
  }
  if (outcome == static_cast<int>(FavoriteAddOutcome::empty)) {
    showError(QString::fromLatin1(kEmptyName));
    return;
  }
  accept();
}

// ----- rename -----

RenameFavoriteDialog::RenameFavoriteDialog(StateContainer& container, QString name, FavoriteFailure failure,
                                           QWidget* parent)
    : QDialog(parent),
      container_(container),
      name_(std::move(name)),
      failure_(std::move(failure)),
      field_(new QLineEdit(name_, this)),
      error_(errorLabel("favorite-rename-error", this)) {
  setObjectName(QStringLiteral("favorite-rename-dialog"));
  setWindowTitle(QStringLiteral("Report Name"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Report Name"), this));
  field_->setObjectName(QStringLiteral("favorite-rename-field"));
  field_->setFixedWidth(360);
  field_->selectAll();
  layout->addWidget(field_);
  layout->addWidget(error_);
  auto* box = new QDialogButtonBox(this);
  actionButton(box, QStringLiteral("Cancel"), "favorite-rename-cancel", QDialogButtonBox::RejectRole);
  QPushButton* ok = actionButton(box, QStringLiteral("OK"), "favorite-rename-ok", QDialogButtonBox::AcceptRole);
  ok->setDefault(true);
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ok, &QPushButton::clicked, this, [this] { submit(); });
  connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
  field_->setFocus();
}

void RenameFavoriteDialog::submit() {
  if (busy_) return;
  busy_ = true;
  const QString typed = field_->text();
  auto attempt = std::make_shared<std::function<void(bool)>>();
  *attempt = [this, typed, weak = std::weak_ptr(attempt)](bool overwrite) {
    whenFinished(this, container_.controller(favoriteReportsProvider).rename(name_, typed, overwrite),
                 [this, overwrite, attempt = weak.lock()](const QFuture<FavoriteRenameOutcome>& ended) {
                   if (const std::exception_ptr error = failureIn(ended)) {
                     finish(std::nullopt, error);
                     return;
                   }
                   if (!isVisible()) {
                     busy_ = false;
                     return;
                   }
                   const FavoriteRenameOutcome outcome = ended.result();
                   if (outcome == FavoriteRenameOutcome::exists && !overwrite) {
                     const QPointer<RenameFavoriteDialog> self(this);
                     const bool yes = askOverwrite(this);
                     if (self.isNull()) return;
                     if (!yes || !isVisible()) {
                       busy_ = false;
                       return;
                     }
                     (*attempt)(true);
                     return;
                   }
                   finish(static_cast<int>(outcome), nullptr);
                 });
  };
  (*attempt)(false);
}

void RenameFavoriteDialog::finish(const std::optional<int>& outcome, const std::exception_ptr& error) {
  busy_ = false;
  if (error) {
    if (failure_) failure_(error);
    return;
  }
  if (outcome == static_cast<int>(FavoriteRenameOutcome::empty)) {
    error_->setText(QString::fromLatin1(kEmptyName));
    error_->show();
    return;
  }
  renamedTo_ = field_->text().trimmed();
  accept();
}

// ----- organize -----

OrganizeFavoritesDialog::OrganizeFavoritesDialog(StateContainer& container, FavoriteFailure failure, QWidget* parent)
    : QDialog(parent), container_(container), failure_(std::move(failure)), list_(new QListWidget(this)) {
  setObjectName(QStringLiteral("favorite-organize-dialog"));
  setWindowTitle(QStringLiteral("Organize reports"));
  auto* layout = new QVBoxLayout(this);
  list_->setObjectName(QStringLiteral("favorites-list"));
  list_->setFixedSize(360, 280);
  list_->setTextElideMode(Qt::ElideRight);
  list_->setUniformItemSizes(true);
  layout->addWidget(list_);
  auto* box = new QDialogButtonBox(this);
  view_ = actionButton(box, QStringLiteral("View"), "favorites-view", QDialogButtonBox::ActionRole);
  rename_ = actionButton(box, QStringLiteral("Rename"), "favorites-rename", QDialogButtonBox::ActionRole);
  delete_ = actionButton(box, QStringLiteral("Delete"), "favorites-delete", QDialogButtonBox::ActionRole);
  QPushButton* close = actionButton(box, QStringLiteral("Close"), "favorites-close", QDialogButtonBox::ActionRole);
  layout->addWidget(box);
  connect(view_, &QPushButton::clicked, this, [this] { view(); });
  connect(rename_, &QPushButton::clicked, this, [this] { rename(); });
  connect(delete_, &QPushButton::clicked, this, [this] { remove(); });
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    remembered_ = item->text();
    redraw();
  });
  container_.observe(this, favoriteReportsProvider, [this](const AsyncValue<FavoriteReports>& value) {
    const FavoriteReports* list = value.dataOrNull();
    names_ = list != nullptr ? (*list)->names() : QStringList();
    redraw();
  });
}

std::optional<QString> OrganizeFavoritesDialog::selected() const {
  if (remembered_.has_value() && names_.contains(*remembered_)) return remembered_;
  if (!names_.isEmpty()) return names_.first();
  return std::nullopt;
}

void OrganizeFavoritesDialog::redraw() {
  const std::optional<QString> chosen = selected();
  QStringList shown;
  for (int row = 0; row < list_->count(); ++row) shown << list_->item(row)->text();
  // Rows are made again only when the names changed: a tap redraws from
  // inside the list's own click.
  if (shown != names_) {
    list_->clear();
    for (const QString& name : names_) new QListWidgetItem(name, list_);
  }
  for (int row = 0; row < list_->count(); ++row) {
    QListWidgetItem* item = list_->item(row);
    item->setToolTip(plainAutoText(item->text()));
    item->setSelected(chosen == item->text());
  }
  const AsyncValue<FavoriteReports> value = container_.read(favoriteReportsProvider);
  const bool viewable = chosen.has_value() && value.hasData() && value.value()->named(*chosen).has_value();
  view_->setEnabled(viewable);
  rename_->setEnabled(chosen.has_value());
  delete_->setEnabled(chosen.has_value());
}

void OrganizeFavoritesDialog::view() {
  const std::optional<QString> chosen = selected();
  const AsyncValue<FavoriteReports> value = container_.read(favoriteReportsProvider);
  if (!chosen.has_value() || !value.hasData()) return;
  const std::optional<FavoriteReport> favorite = value.value()->named(*chosen);
  if (!favorite.has_value()) return;
  openFavoriteReport(container_, *favorite);
  accept();
}

void OrganizeFavoritesDialog::rename() {
  const std::optional<QString> chosen = selected();
  if (!chosen.has_value()) return;
  const QPointer<OrganizeFavoritesDialog> self(this);
  const std::optional<QString> renamed = showRenameFavoriteDialog(this, container_, *chosen, failure_);
  if (!renamed.has_value() || self.isNull() || !isVisible()) return;
  remembered_ = renamed;
  redraw();
}

void OrganizeFavoritesDialog::remove() {
  const std::optional<QString> chosen = selected();
  if (!chosen.has_value()) return;
  const qsizetype at = names_.indexOf(*chosen);
  if (names_.size() == 1) {
    remembered_.reset();
  } else if (at + 1 < names_.size()) {
    remembered_ = names_.at(at + 1);
  } else {
    remembered_ = names_.at(at - 1);
  }
  // Started, not waited for: the list redraws when the change shows.
  whenFinished(container_.controller(favoriteReportsProvider).remove(*chosen),
               [failure = failure_](const QFuture<void>& ended) {
                 if (const std::exception_ptr error = failureOf(ended); error && failure) failure(error);
               });
  redraw();
}

// ----- entry points -----

void showAddFavoriteDialog(QWidget* context, StateContainer& container, FavoriteFailure failure) {
  runModal(new AddFavoriteDialog(container, std::move(failure), context), [](AddFavoriteDialog&) {});
}

void showOrganizeFavoritesDialog(QWidget* context, StateContainer& container, FavoriteFailure failure) {
  runModal(new OrganizeFavoritesDialog(container, std::move(failure), context), [](OrganizeFavoritesDialog&) {});
}

std::optional<QString> showRenameFavoriteDialog(QWidget* context, StateContainer& container, const QString& name,
                                                FavoriteFailure failure) {
  std::optional<QString> renamed;
  runModal(new RenameFavoriteDialog(container, name, std::move(failure), context),
           [&renamed](RenameFavoriteDialog& shown) { renamed = shown.renamedTo(); });
  return renamed;
}

}  // namespace pv
