#include "host/concealed_clipboard_handler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <optional>

#include "app/platform/method_channel.h"
#include "ui/foundation/platform/secret_clipboard.h"

#if PV_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace pv {
namespace {

// The window that owns the X11 clipboard (0 for none); none off X11.
std::optional<quint32> x11ClipboardOwner() {
#if PV_HAVE_XCB
  auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* const connection = x11 != nullptr ? x11->connection() : nullptr;
  if (connection == nullptr) return std::nullopt;
  static constexpr char kName[] = "CLIPBOARD";
  xcb_intern_atom_reply_t* const atom =
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) return std::nullopt;
  xcb_get_selection_owner_reply_t* const owner =
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  std::free(atom);
  if (owner == nullptr) return std::nullopt;
  const quint32 window = owner->owner;
  std::free(owner);
  return window;
#else
  return std::nullopt;
#endif
}

}  // namespace

ConcealedClipboardHandler::ConcealedClipboardHandler(MethodChannel& channel, QClipboard* clipboard)
    : channel_(channel), clipboard_(clipboard != nullptr ? clipboard : QGuiApplication::clipboard()) {
  if (clipboard_ != nullptr) {
    // While the clipboard still holds our copy, a notice is no change: X11
    // tells late of an earlier owner that quit.
    connect(clipboard_, &QClipboard::dataChanged, this, [this] {
      if (writing_) return;
      if (!ours_.isNull() && clipboard_->ownsClipboard() && clipboard_->mimeData() == ours_.data()) return;
      ++changes_;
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
      const bool ownedBefore = clipboard_->ownsClipboard();
      const std::optional<quint32> ownerBefore = x11ClipboardOwner();
      // Our own write counts once, whether or not the clipboard tells of it.
      writing_ = true;
      clipboard_->setMimeData(data);
      writing_ = false;
      // X11 refuses an owner whose time is older than the last change, and
      // Qt still reports the copy as its own: the owner tells.
      const std::optional<quint32> ownerAfter = x11ClipboardOwner();
      if (ownerAfter.has_value() && (*ownerAfter == 0 || (!ownedBefore && ownerAfter == ownerBefore))) {
        writing_ = true;
        clipboard_->clear();
        writing_ = false;
        ++changes_;
        return replyError(QString::fromLatin1(kClipboardRefusedCode));
      }
      ours_ = data;
      return replyValue(++changes_);
    }
    if (method == QLatin1String("clearIfUnchanged")) {
      const QVariant count = map.value(QStringLiteral("changeCount"));
      const bool isCount = count.typeId() == QMetaType::Int || count.typeId() == QMetaType::LongLong;
      if (!isCount || clipboard_ == nullptr || count.toLongLong() != changes_ || !clipboard_->ownsClipboard()) {
        return replyValue(false);
      }
      ours_.clear();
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
