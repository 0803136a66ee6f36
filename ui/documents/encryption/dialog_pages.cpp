#include "ui/documents/encryption/dialog_pages.h"

#include <sodium.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/crypto/password_bytes.h"
#include "core/future_watch.h"
#include "core/crypto/secret_bytes.h"
#include "core/crypto/sodium_library.h"
#include "documents/encryption/document_encryption_service.h"
#include "documents/encryption/encryption_state.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

const char* const kUnrecognisedPasswordText =
    "This password has a character this version of Pennyvane doesn't recognize. Choose another, so you can always "
    "type it again.";
const char* const kRoundTripWarningText =
    "Some characters in this password may be typed differently on another device or keyboard. If they are, this "
    "document will not open there \u2014 and the only way back in is your recovery code.";
const char* const kShortPasswordText = "Use at least 8 characters.";
const char* const kLongPasswordText = "That password is too long.";
const char* const kUnexpectedErrorText = "An unexpected error occurred.";

std::optional<QString> newPasswordRefusal(const QString& password, const QString& confirmation,
                                          const char* mismatchText) {
  if (normalizedPasswordLength(password) < kMinimumPasswordLength) return QString::fromUtf8(kShortPasswordText);
  if (password != confirmation) return QString::fromUtf8(mismatchText);
  if (passwordSetTimeRefusal(password).has_value()) return QString::fromUtf8(kUnrecognisedPasswordText);
  return std::nullopt;
}

std::shared_ptr<const SecretBytes> newPasswordSecret(const QString& password, QString& refusal) {
  QByteArray bytes;
  try {
    bytes = passwordBytes(password);
  } catch (const PasswordTooLongException&) {
    refusal = QString::fromUtf8(kLongPasswordText);
    return nullptr;
  } catch (const Error&) {
    refusal = QString::fromUtf8(kUnrecognisedPasswordText);
    return nullptr;
  }
  return wipedSecret(bytes);
}

void drawFreshRecoveryCode(QObject* owner, StateContainer& container,
                           std::function<void(std::shared_ptr<const SecretBytes>)> made) {
  whenFinished(owner, loadedSodium(container),
               [made = std::move(made)](const QFuture<std::shared_ptr<const Sodium>>& loaded) {
                 std::shared_ptr<const Sodium> sodium;
                 try {
                   sodium = loaded.result();
                 } catch (...) {
                   return made(nullptr);
                 }
                 made(std::make_shared<const SecretBytes>(DocumentEncryptionService::generateRecoveryCode(*sodium)));
               });
}

DialogFrame addDialogFrame(QWidget* dialog, const char* titleName) {
  auto* layout = new QVBoxLayout(dialog);
  auto* title = plainLabel(dialog);
  title->setObjectName(QString::fromLatin1(titleName));
  QFont heading = title->font();
  heading.setPointSizeF(heading.pointSizeF() * 1.3);
  heading.setBold(true);
  title->setFont(heading);
  layout->addWidget(title);
  auto* pages = new QStackedWidget(dialog);
  layout->addWidget(pages);
  return {title, pages};
}

DialogPage addDialogPage(QStackedWidget* pages, int width, bool scrollable) {
  auto* page = new QWidget(pages);
  auto* layout = new QVBoxLayout(page);
  auto* content = new QWidget(page);
  content->setFixedWidth(width);
  auto* body = new QVBoxLayout(content);
  body->setContentsMargins(0, 0, 0, 0);
  if (scrollable) {
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setMinimumSize(width + 24, 380);
    scroll->setWidget(content);
    layout->addWidget(scroll);
  } else {
    layout->addWidget(content);
  }
  auto* buttons = new QDialogButtonBox(page);
  layout->addWidget(buttons);
  pages->addWidget(page);
  return {page, body, buttons};
}

QLabel* dialogText(const QString& words, QWidget* parent, const char* name, bool muted) {
  auto* label = plainLabel(words, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  if (muted) label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QPushButton* dialogButton(QDialogButtonBox* box, const QString& label, const char* name,
                          QDialogButtonBox::ButtonRole role) {
  QPushButton* made = box->addButton(literalText(label), role);
  made->setObjectName(QString::fromLatin1(name));
  made->setAutoDefault(false);
  return made;
}

std::shared_ptr<const SecretBytes> wipedSecret(QByteArray& bytes) {
  auto secret = std::make_shared<const SecretBytes>(SecretBytes::copyOf(bytes));
  if (!bytes.isEmpty()) sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
  return secret;
}

}  // namespace pv
