#include "ui/import/legacy/pvk_secret_dialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstring>

#include "ui/foundation/design/busy_bar.h"
#include "ui/foundation/design/error_line.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/foundation/inputs/password_field.h"

namespace pv {

namespace {

constexpr int kContentWidth = 420;
constexpr int kErrorLines = 4;

struct KindTexts {
  const char* title;
  const char* explanation;
  const char* label;
};

KindTexts textsOf(PvkSecretKind kind) {
  if (kind == PvkSecretKind::password) {
    return {"This file has a password", "Enter the password you set for this file in Pennyvane Brackel.", "Password"};
  }
  return {"This file is tied to a computer", "Enter the name of the computer where Pennyvane Brackel saved this file.",
          "Computer name"};
}

}  // namespace

SecretBytes secretTextOf(QStringView text) {
  SecretBytes bytes(static_cast<std::size_t>(text.size()) * 2);
  if (!text.isEmpty()) std::memcpy(bytes.data(), text.utf16(), bytes.size());
  return bytes;
}

PvkSecretDialog::PvkSecretDialog(PvkSecretKind kind, PvkSecretAttempt attempt, const std::optional<QString>& error,
                                 QWidget* parent)
    : QDialog(parent), attempt_(std::move(attempt)) {
  const KindTexts texts = textsOf(kind);
  setObjectName(QStringLiteral("pvk-secret-dialog"));
  setWindowTitle(QString::fromUtf8(texts.title));
  setModal(true);

  auto* content = new QWidget;
  content->setFixedWidth(kContentWidth);
  auto* column = new QVBoxLayout(content);
  QLabel* title = plainLabel(QString::fromUtf8(texts.title), content);
  title->setObjectName(QStringLiteral("pvk-secret-title"));
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  QLabel* explanation = plainLabel(QString::fromUtf8(texts.explanation), content);
  explanation->setObjectName(QStringLiteral("pvk-secret-explanation"));
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  QLabel* label = plainLabel(QString::fromUtf8(texts.label), content);
  label->setObjectName(QStringLiteral("pvk-secret-label"));
  column->addWidget(label);
  if (kind == PvkSecretKind::password) {
    field_ = new PasswordField(QStringLiteral("Show password"), QStringLiteral("Hide password"), content);
  } else {
    field_ = new QLineEdit(content);
    field_->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  }
  field_->setObjectName(QStringLiteral("pvk-secret-field"));
  label->setBuddy(field_);
  column->addWidget(field_);
  error_ = errorLine(QStringLiteral("pvk-secret-error"), content);
  error_->setMaximumHeight(error_->fontMetrics().lineSpacing() * kErrorLines);
  column->addWidget(error_);
  progress_ = busyBar(QStringLiteral("pvk-secret-progress"), content);
  progress_->hide();
  column->addWidget(progress_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("pvk-secret-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(content);
  scroll->setMinimumWidth(kContentWidth + scroll->verticalScrollBar()->sizeHint().width());

  auto* buttons = new QDialogButtonBox(this);
  cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("pvk-secret-cancel"));
  cancel_->setAutoDefault(false);
  open_ = buttons->addButton(QStringLiteral("Open"), QDialogButtonBox::AcceptRole);
  open_->setObjectName(QStringLiteral("pvk-secret-open"));
  open_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &PvkSecretDialog::reject);
  connect(open_, &QPushButton::clicked, this, &PvkSecretDialog::open);
  connect(field_, &QLineEdit::returnPressed, this, &PvkSecretDialog::open);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll);
  layout->addWidget(buttons);
  showError(error);
  field_->setFocus();
}

PvkSecretDialog::~PvkSecretDialog() { forgetTyped(); }

void PvkSecretDialog::open() {
  if (busy_ || field_->text().trimmed().isEmpty()) return;
  setBusy(true);
  showError(std::nullopt);
  SecretBytes typed = secretTextOf(field_->text());
  const QStringView view(reinterpret_cast<const char16_t*>(typed.data()), static_cast<qsizetype>(typed.size() / 2));
  const QPointer<PvkSecretDialog> self(this);
  // The attempt may run the event loop while the reader works.
  const std::optional<QString> complaint = attempt_(view);
  if (self.isNull()) return;
  if (!complaint.has_value()) {
    accepted_ = std::move(typed);
    busy_ = false;
    forgetTyped();
    accept();
    return;
  }
  setBusy(false);
  showError(complaint);
  field_->setFocus();
  field_->selectAll();
}

void PvkSecretDialog::reject() {
  if (busy_) return;
  forgetTyped();
  QDialog::reject();
}

void PvkSecretDialog::keyPressEvent(QKeyEvent* event) {
  // Enter belongs to the field; Escape is Cancel, ignored while busy.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PvkSecretDialog::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void PvkSecretDialog::setBusy(bool busy) {
  busy_ = busy;
  cancel_->setEnabled(!busy);
  open_->setEnabled(!busy);
  field_->setReadOnly(busy);
  progress_->setVisible(busy);
}

void PvkSecretDialog::showError(const std::optional<QString>& error) {
  error_->setText(error.value_or(QString()));
  error_->setVisible(error.has_value() && !error->isEmpty());
}

void PvkSecretDialog::forgetTyped() {
  if (field_ != nullptr) field_->clear();
}

}  // namespace pv
