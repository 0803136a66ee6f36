#include "ui/foundation/platform/secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace pv {

SecretClipboard::~SecretClipboard() = default;

MacSecretClipboard::MacSecretClipboard(QClipboard* clipboard)
    : clipboard_(clipboard != nullptr ? clipboard : QGuiApplication::clipboard()) {
  if (clipboard_ != nullptr) {
    connect(clipboard_, &QClipboard::dataChanged, this, [this] { ++changes_; });
  }
}

QFuture<int> MacSecretClipboard::copy(const QString& text) {
  if (clipboard_ == nullptr) {
    return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(SecretClipboardException()));
  }
  const int before = changes_;
  auto* data = new QMimeData();
  data->setText(text);
  data->setData(QString::fromLatin1(kPasswordManagerHintType), QByteArrayLiteral("secret"));
  clipboard_->setMimeData(data);
  // The clipboard tells of its own change as it takes the data; one that
  // does not has given no count.
  if (changes_ == before) {
    return QtFuture::makeExceptionalFuture<int>(std::make_exception_ptr(SecretClipboardException()));
  }
  return QtFuture::makeReadyFuture(changes_);
}

QFuture<void> MacSecretClipboard::clearIfUnchanged(int changeCount) {
  if (clipboard_ != nullptr && changeCount == changes_) clipboard_->clear();
  return QtFuture::makeReadyFuture();
}

const ComputedProvider<std::shared_ptr<SecretClipboard>> secretClipboardProvider(
    QStringLiteral("secretClipboardProvider"),
    [](Ref&) -> std::shared_ptr<SecretClipboard> { return std::make_shared<MacSecretClipboard>(); });

}  // namespace pv
