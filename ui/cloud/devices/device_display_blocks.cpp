#include "ui/cloud/devices/device_display_blocks.h"

#include <QDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QGuiApplication>
#include <QPalette>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>
#include <utility>

#include "app/state/telemetry.h"
#include "cloud/auth/scan/qr_drawing.h"
#include "core/resilience.h"
#include "ui/cloud/parts/dialog_parts.h"
#include "ui/cloud/parts/text_lines.h"
#include "ui/foundation/design/flow_layout.h"
#include "ui/foundation/design/literal_text.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

void raisedPanel(QFrame& panel) {
  panel.setFrameShape(QFrame::StyledPanel);
  panel.setAutoFillBackground(true);
  panel.setBackgroundRole(QPalette::AlternateBase);
}

QFont monospace(const QFont& base) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(base.pointSizeF());
  return font;
}

}  // namespace

FailedValueLine::FailedValueLine(std::shared_ptr<ReportedErrors> reported, QString context, QWidget* parent,
                                 std::optional<QPalette::ColorRole> role)
    : QWidget(parent), reported_(std::move(reported)), context_(std::move(context)), role_(role) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

void FailedValueLine::showError(const std::exception_ptr& error, const QString& stackTrace) {
  if (text_ != nullptr) {
    text_->setError(error, stackTrace);
  } else {
    text_ = new AsyncErrorText(reported_, error, stackTrace, context_, this);
    if (role_) text_->setForegroundRole(*role_);
    layout()->addWidget(text_);
  }
  show();
}

QWidget* columnPage(const QString& name, QVBoxLayout*& column, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(name);
  column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  return page;
}

QPushButton* addCancelAndConfirm(QVBoxLayout* column, QDialog* dialog, const char* cancelName,
                                 const QString& confirmText, const char* confirmName, QWidget* parent) {
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  QPushButton* cancel = dialogActionButton(u"Cancel"_s, cancelName, parent);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { dialog->reject(); });
  buttons->addWidget(cancel);
  QPushButton* confirm = dialogActionButton(confirmText, confirmName, parent, true);
  buttons->addWidget(confirm);
  column->addLayout(buttons);
  return confirm;
}

QHBoxLayout* refreshableHeader(const QString& title, const char* titleName, const char* refreshName,
                               std::function<void()> refresh, QWidget* parent) {
  auto* header = new QHBoxLayout();
  QLabel* line = bodyLine(title, titleName, parent);
  QFont bold = line->font();
  bold.setBold(true);
  line->setFont(bold);
  header->addWidget(line);
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(refreshName));
  button->setIcon(parent->style()->standardIcon(QStyle::SP_BrowserReload));
  button->setIconSize(QSize(18, 18));
  button->setToolTip(u"Refresh"_s);
  button->setAccessibleName(u"Refresh"_s);
  QObject::connect(button, &QToolButton::clicked, parent, std::move(refresh));
  header->addWidget(button);
  header->addStretch(1);
  return header;
}

QWidget* busySpinner(const char* name, int size, QWidget* parent) {
  auto* busy = new QProgressBar(parent);
  busy->setObjectName(QString::fromLatin1(name));
  busy->setRange(0, 0);
  busy->setTextVisible(false);
  busy->setFixedSize(size, size);
  return busy;
}

QLabel* coloured(QLabel* label, QPalette::ColorRole role) {
  label->setForegroundRole(role);
  return label;
}

QStringList splitDeviceWords(const QString& words) { return words.split(u' ', Qt::SkipEmptyParts); }

CodeBlock::CodeBlock(const QString& text, const char* name, QWidget* parent) : QFrame(parent) {
  setObjectName(QString::fromLatin1(name));
  raisedPanel(*this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 10, 12, 10);
  QLabel* code = plainLabel(text, this);
  code->setObjectName(u"code-block-text"_s);
  code->setFont(monospace(code->font()));
  code->setWordWrap(true);
  code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  column->addWidget(code);
}

QrCodeBlock::QrCodeBlock(const QString& text, const QString& words, QWidget* parent) : QFrame(parent), text_(text) {
  setObjectName(u"device-qr-block"_s);
  raisedPanel(*this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  code_ = new QLabel(this);
  code_->setObjectName(u"device-qr-code"_s);
  code_->setFixedSize(kDeviceQrSize, kDeviceQrSize);
  code_->setAccessibleName(u"QR code for device verification code "_s + words);
  const qreal ratio = qApp->primaryScreen() != nullptr ? qApp->primaryScreen()->devicePixelRatio() : 1.0;
  if (std::optional<QImage> drawn = drawQrCode(text, static_cast<int>(kDeviceQrSize * ratio))) {
    QPixmap pixmap = QPixmap::fromImage(*drawn);
    pixmap.setDevicePixelRatio(ratio);
    code_->setPixmap(pixmap);
  }
  column->addWidget(code_, 0, Qt::AlignHCenter);
  QLabel* caption = plainLabel(u"Or scan this code there."_s, this);
  caption->setObjectName(u"device-qr-caption"_s);
  caption->setFixedWidth(kDeviceQrSize);
  caption->setAlignment(Qt::AlignHCenter);
  QFont small = caption->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  caption->setFont(small);
  column->addWidget(caption, 0, Qt::AlignHCenter);
}

NumberedWords::NumberedWords(const QString& words, QWidget* parent)
    : QFrame(parent), items_(splitDeviceWords(words)) {
  setObjectName(u"this-device-numbered-words"_s);
  raisedPanel(*this);
  setAccessibleName(words);
  auto* flow = new FlowLayout(16, 8, this);
  flow->setContentsMargins(12, 10, 12, 10);
  const QColor muted = palette().color(QPalette::PlaceholderText);
  for (int i = 0; i < items_.size(); ++i) {
    auto* item = new QLabel(this);
    item->setObjectName(u"numbered-word"_s);
    item->setTextFormat(Qt::RichText);
    item->setFont(monospace(item->font()));
    item->setText(u"<span style=\"color:%1\">%2</span> %3"_s.arg(muted.name(), QString::number(i + 1),
                                                                items_[i].toHtmlEscaped()));
    item->setProperty("word", items_[i]);
    item->setProperty("position", i + 1);
    item->setAccessibleName(QString());
    flow->addWidget(item);
  }
}

QLabel* publicCodeNote(QWidget* parent) {
  QLabel* note = plainLabel(QString::fromUtf16(kPublicCodeNoteText), parent);
  note->setObjectName(u"public-code-note"_s);
  note->setWordWrap(true);
  QFont font = note->font();
  font.setItalic(true);
  font.setPointSizeF(font.pointSizeF() * 0.9);
  note->setFont(font);
  note->setForegroundRole(QPalette::PlaceholderText);
  note->setContentsMargins(0, 2, 0, 0);
  return note;
}

void ReportedErrors::show(const std::exception_ptr& error, const QString& stackTrace, const QString& context) {
  auto [at, fresh] = last_.try_emplace(context, error);
  if (!fresh) {
    if (at->second == error) return;
    at->second = error;
  }
  if (reporter_ == nullptr) return;
  CrashReportOptions options;
  options.context = context;
  try {
    reporter_->recordError(error, stackTrace, options);
  } catch (...) {
  }
}

AsyncErrorText::AsyncErrorText(std::shared_ptr<ReportedErrors> reported, const std::exception_ptr& error,
                               const QString& stackTrace, const QString& context, QWidget* parent)
    : QLabel(parent), reported_(std::move(reported)), context_(context) {
  setObjectName(u"async-error-"_s + context);
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  QPalette red = palette();
  red.setColor(QPalette::WindowText, QColor(0xB3, 0x26, 0x1E));
  setPalette(red);
  setError(error, stackTrace);
}

void AsyncErrorText::setError(const std::exception_ptr& error, const QString& stackTrace) {
  setText(classifyFault(error).message());
  if (reported_ != nullptr) reported_->show(error, stackTrace, context_);
}

}  // namespace pv
