#include "host/concealed_clipboard_handler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/platform/method_channel.h"
#include "ui/foundation/platform/secret_clipboard.h"

namespace pv {

ConcealedClipboardHandler::ConcealedClipboardHandler(MethodChannel& channel, QClipboard* clipboard)
    : channel_(channel), clipboard_(clipboard != nullptr ? clipboard : QGuiApplication::clipboard()) {
  if (clipboard_ != nullptr) {
    connect(clipboard_, &QClipboard::dataChanged, this, [this] {
      if (!writing_) ++changes_;
    });
  }
  channel_.setMethodCallHandler([this](const QString& method, const QVariant& arguments) {
    const QVariantMap map = arguments.typeId() == QMetaType::QVariantMap ? arguments.toMap() : QVariantMap();
    if (method == QLatin1String("copy")) {
      const QVariant text = map.value(QStringLiteral("text"));
      if (text.typeId() != QMetaType::QString || clipboard_ == nullptr) {
        return replyError(QString::fromLatin1(kBadArgsCode));
      }
      auto* data = new QMimeData();
      data->setText(text.toString());
      data->setData(QString::fromLatin1(kPasswordManagerHintType), QByteArrayLiteral("secret"));
      // Our own write counts once, whether or not the clipboard tells of it.
      writing_ = true;
      clipboard_->setMimeData(data);
      writing_ = false;
      return replyValue(++changes_);
    }
    if (method == QLatin1String("clearIfUnchanged")) {
      const QVariant count = map.value(QStringLiteral("changeCount"));
      const bool isCount = count.typeId() == QMetaType::Int || count.typeId() == QMetaType::LongLong;
      if (!isCount || clipboard_ == nullptr || count.toLongLong() != changes_ || !clipboard_->ownsClipboard()) {
        return replyValue(false);
      }
      clipboard_->clear();
      return replyValue(true);
    }
    return replyNotImplemented();
  });
}

ConcealedClipboardHandler::~ConcealedClipboardHandler() {
  channel_.setMethodCallHandler({});
}

}  // namespace pv
