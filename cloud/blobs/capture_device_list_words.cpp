#include "cloud/blobs/capture_device_list_words.h"

#include <QHash>
#include <QStringList>

#include "cloud/keys/ring/ring_device_names.h"

namespace pv {

namespace {

using namespace Qt::Literals::StringLiterals;

QString cleanedOrEmpty(const std::optional<QString>& text) { return cleanCaptureDeviceLabel(text).value_or(QString()); }

}  // namespace

QString unnamedCaptureDeviceWords() { return u"an unnamed capture device"_s; }

QString reportedCapturerTitle(const std::optional<QString>& email, const std::optional<QString>& deviceName) {
  QStringList parts;
  for (const QString& part : {cleanedOrEmpty(email), cleanedOrEmpty(deviceName)}) {
    if (!part.isEmpty()) parts.append(part);
  }
  if (parts.isEmpty()) return unnamedCaptureDeviceWords();
  return isolateName(parts.join(u" / "_s));
}

QString unlistedCapturerTitle(const SpkGrantEntry& entry) { return reportedCapturerTitle(entry.email, entry.deviceName); }

QString capturerShownName(const QString& label) {
  const QString cleaned = cleanedOrEmpty(label);
  return cleaned.isEmpty() ? u"Unnamed capture device"_s : isolateName(cleaned);
}

QList<bool> capturerSharedNameFlags(const QList<ListedCapturer>& listed) {
  QHash<QString, int> counts;
  for (const ListedCapturer& device : listed) ++counts[captureDeviceLabelCompareKey(device.grantee.label)];
  QList<bool> flags;
  flags.reserve(listed.size());
  for (const ListedCapturer& device : listed) {
    flags.append(!device.grantee.label.isEmpty() && counts.value(captureDeviceLabelCompareKey(device.grantee.label)) > 1);
  }
  return flags;
}

QString capturerAlsoRevokedCopy(const QString& prefix, qsizetype count) {
  if (count == 1) {
    return prefix + u" 1 other capture device also had to be revoked — its approval could not be verified. Re-approve "
                    u"it from \"Add a capture device\" if it should still have access."_s;
  }
  return prefix + u" "_s + QString::number(count) +
         u" other capture devices also had to be revoked — their approval could not be verified. Re-approve them "
         u"from \"Add a capture device\" if they should still have access."_s;
}

QString capturerOfferedAgainCopy() {
  return u"A capture device that was removed from this document was offered again, and was kept out."_s;
}

QString finishRevokingFirstMessage(const std::optional<SpkGrantEntry>& entry) {
  const QString label = entry ? reportedCapturerTitle(entry->email, entry->deviceName) : unnamedCaptureDeviceWords();
  return u"Finish revoking "_s + label +
         u" first (use \"Finish revoking\" on the capture-devices card), then try this one again."_s;
}

std::optional<CaptureDeviceLabelEdit> filterCaptureDeviceLabelEdit(const QString& typed, qsizetype caret) {
  const std::optional<QString> kept = filterCaptureDeviceLabelTyping(typed);
  if (!kept) return std::nullopt;
  if (*kept == typed) return CaptureDeviceLabelEdit{typed, caret};
  const qsizetype at = caret < 0 || caret > typed.size() ? kept->size() : std::min(caret, kept->size());
  return CaptureDeviceLabelEdit{*kept, at};
}

}  // namespace pv
