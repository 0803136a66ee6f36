#include "host/dictation_handler.h"

#include "app/platform/method_channel.h"

namespace pv {

void installDictationHandler(MethodChannel& channel) {
  channel.setMethodCallHandler([](const QString& method, const QVariant&) {
    if (method != QLatin1String("startDictation")) return replyNotImplemented();
    return replyValue(false);
  });
}

}  // namespace pv
