// The words of the capture-device list, its approval wizard and its revoke
// and remove dialogs: the titles of reported and approved devices (every
// reported name cleaned, then wrapped in directional isolates), the
// shared-name flags, the sentences of a change that also revoked others,
// and the typing rule of the device name field. Pure; any thread.
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "cloud/blobs/capturer_card.h"

namespace pv {

// "an unnamed capture device"
[[nodiscard]] QString unnamedCaptureDeviceWords();

// The e-mail and the device name a capture device reported, each cleaned,
// those left joined by " / " and isolated; "an unnamed capture device"
// when neither is left.
[[nodiscard]] QString reportedCapturerTitle(const std::optional<QString>& email,
                                            const std::optional<QString>& deviceName);
[[nodiscard]] QString unlistedCapturerTitle(const SpkGrantEntry& entry);

// An approved device's title: its cleaned label isolated, or "Unnamed
// capture device".
[[nodiscard]] QString capturerShownName(const QString& label);

// Per listed device, in order: whether another listed device has the same
// label (white space and letter case aside); never for an empty label.
[[nodiscard]] QList<bool> capturerSharedNameFlags(const QList<ListedCapturer>& listed);

// The prefix and the sentence for `count` other devices that had to be
// revoked too.
[[nodiscard]] QString capturerAlsoRevokedCopy(const QString& prefix, qsizetype count);
// "A capture device that was removed from this document was offered again, and was kept out."
[[nodiscard]] QString capturerOfferedAgainCopy();

// "Finish revoking <label> first (…), then try this one again."; the label
// of the pending device's grant, or "an unnamed capture device".
[[nodiscard]] QString finishRevokingFirstMessage(const std::optional<SpkGrantEntry>& entry);

// What the device name field holds after an edit and where its caret goes.
struct CaptureDeviceLabelEdit {
  QString text;
  qsizetype caret = 0;
  friend bool operator==(const CaptureDeviceLabelEdit&, const CaptureDeviceLabelEdit&) = default;
};
// The typed text under the name rule: none refuses the edit (a lone
// surrogate); a text the rule keeps as typed keeps the typed caret, any
// other takes the caret clamped into it (at its end for a caret outside
// the typed text).
[[nodiscard]] std::optional<CaptureDeviceLabelEdit> filterCaptureDeviceLabelEdit(const QString& typed,
                                                                                 qsizetype caret);

}  // namespace pv
