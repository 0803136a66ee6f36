#include "ui/settings/document/security_section.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/state/database_provider.h"
#include "app/state/document_session.h"
#include "app/state/future_value.h"
#include "app/state/platform_values.h"
#include "app/text/app_localizations.h"
#include "app/text/live_catalogue.h"
#include "documents/encryption/encryption_state.h"
#include "documents/encryption/stale_sidecars.h"
#include "ui/documents/encryption/change_password_dialog.h"
#include "ui/documents/encryption/enable_encryption_dialog.h"
#include "ui/foundation/design/literal_text.h"
#include "ui/settings/settings_icons.h"

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

constexpr int kNoticeGap = 12;

QFont smaller(QFont font) {
  font.setPointSizeF(font.pointSizeF() * 0.9);
  return font;
}

}  // namespace

SecuritySection::SecuritySection(StateContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
  setObjectName(u"document-security"_s);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  lock_ = new QLabel(this);
  lock_->setObjectName(u"document-security-lock"_s);
  lock_->setFixedSize(20, 20);
  row->addWidget(lock_);
  text_ = plainLabel(this);
  text_->setObjectName(u"document-security-text"_s);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
  button_ = new QPushButton(this);
  button_->setObjectName(u"document-security-button"_s);
  row->addWidget(button_);
  connect(button_, &QPushButton::clicked, this, [this] { act(); });

  container_.observe(this, currentDocumentIsEncryptedProvider, [this](const AsyncValue<bool>& encrypted) {
    // Not encrypted until known.
    encrypted_ = encrypted.hasData() && encrypted.value();
    refresh();
  });
  container_.observe(this, documentManagerProvider, [this](const DocumentSession&) { refresh(); });
}

void SecuritySection::refresh() {
  const bool ownFile = !container_.read(documentManagerProvider).path.isEmpty();
  lock_->setPixmap(lockIcon(palette().color(QPalette::WindowText), encrypted_).pixmap(20, 20));
  lock_->setAccessibleName(encrypted_ ? u"Encrypted"_s : u"Not encrypted"_s);
  if (encrypted_) {
    text_->setText(u"This document is encrypted. Attached files are stored separately and are not covered."_s);
    setLiteralText(*button_, u"Change document password…"_s);
  } else {
    text_->setText(ownFile ? u"This document is not encrypted."_s
                           : u"Save this document to a file (File \u25B8 Save As) to enable encryption."_s);
    setLiteralText(*button_, u"Enable encryption…"_s);
  }
  // Filled while it offers encryption, outlined for the password change.
  button_->setDefault(!encrypted_);
  button_->setFlat(false);
  button_->setEnabled(encrypted_ || ownFile);
}

void SecuritySection::act() {
  QDialog* dialog = nullptr;
  if (encrypted_) {
    dialog = new ChangePasswordDialog(container_, this);
  } else if (!container_.read(documentManagerProvider).path.isEmpty()) {
    dialog = new EnableEncryptionDialog(container_, this);
  } else {
    return;
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  dialog->open();
}

StaleContainerNotice::StaleContainerNotice(StateContainer& container, QWidget* parent) : QWidget(parent) {
  setObjectName(u"stale-containers-notice"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, kNoticeGap + 12, 12, 12);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(18, 18));
  head->addWidget(icon, 0, Qt::AlignTop);
  message_ = plainLabel(this);
  message_->setObjectName(u"stale-containers-text"_s);
  message_->setWordWrap(true);
  message_->setFont(smaller(message_->font()));
  message_->setForegroundRole(QPalette::BrightText);
  head->addWidget(message_, 1);
  column->addLayout(head);
  paths_ = new QVBoxLayout;
  paths_->setContentsMargins(26, 0, 0, 0);
  paths_->setSpacing(2);
  column->addLayout(paths_);
  hide();

  container.observe(this, stalePvKeysContainersProvider,
                    [this, &container](const AsyncValue<std::vector<StalePvKeysContainer>>& found) {
                      while (QLayoutItem* item = paths_->takeAt(0)) {
                        delete item->widget();
                        delete item;
                      }
                      const std::vector<StalePvKeysContainer>* stale = found.dataOrNull();
                      if (stale == nullptr || stale->empty()) {
                        hide();
                        return;
                      }
                      const std::shared_ptr<const AppLocalizations> words = container.read(liveCatalogueProvider);
                      message_->setText(words->settingsStaleContainers(static_cast<int>(stale->size())));
                      QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
                      mono.setPointSizeF(smaller(message_->font()).pointSizeF());
                      for (const StalePvKeysContainer& sidecar : *stale) {
                        QLabel* path = plainLabel(sidecar.path, this);
                        path->setObjectName(u"stale-containers-path"_s);
                        path->setFont(mono);
                        path->setForegroundRole(QPalette::BrightText);
                        path->setTextInteractionFlags(Qt::TextSelectableByMouse);
                        paths_->addWidget(path);
                      }
                      show();
                    });
}

void StaleContainerNotice::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor tint = palette().color(QPalette::BrightText);
  tint.setAlpha(36);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tint);
  painter.drawRoundedRect(QRectF(rect().adjusted(0, kNoticeGap, 0, 0)), 8, 8);
}

}  // namespace pv
