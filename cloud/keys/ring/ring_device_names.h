// The texts by which devices of the account's ring and capture devices are
// shown: names typed on other devices and model names reported by their
// systems, cleaned of control, invisible and direction-changing characters
// that would let one device pass for another; their length limits, which
// never split a surrogate pair; short ids, titles, subtitles and labels; the
// kind of a device and the "Signed in as" line. Lengths and positions are
// UTF-16 code units; cleaning goes code point by code point. Pure; safe on
// any thread.
#pragma once

#include <QString>
#include <QStringView>

#include <optional>

#include "cloud/keys/ring/ring_values.h"

namespace pv {

enum class RingDeviceKind { windowsComputer, mac, linuxComputer, androidPhone, iPad, iPhone, iPhoneOrIPad, unknown };

// "Windows computer", "Mac", …, "Unknown device".
[[nodiscard]] QStringView ringDeviceKindLabel(RingDeviceKind kind);
// "RingDeviceKind.mac".
[[nodiscard]] QString toText(RingDeviceKind kind);

// The system name this desktop reports for itself.
inline constexpr char16_t kThisComputerSystemName[] = u"Linux";

// The running computer: its kind and its usable model name.
struct RingThisDevice {
  RingDeviceKind kind = RingDeviceKind::unknown;
  std::optional<QString> modelName;
  // The model name, else the kind's label.
  [[nodiscard]] QString shortName() const;
};

// This desktop from its model name as the system reports it.
[[nodiscard]] RingThisDevice ringThisDevice(const std::optional<QString>& modelName);

// Tab, line feed and carriage return made spaces; other control characters
// and the direction marks U+061C, U+200E, U+200F, U+202A to U+202E and
// U+2066 to U+2069 dropped; white space runs made one space; ends trimmed.
[[nodiscard]] QString _cleanName(const QString& text);

// The last 6 characters of an id longer than 6, else the id.
[[nodiscard]] QString shortRingDeviceId(const QString& deviceId);
// The cleaned name when one is left, else the fallback.
[[nodiscard]] QString ringDeviceDisplayName(const QString& fallback, const std::optional<QString>& name);
// The display name, " (…", the short id and ")".
[[nodiscard]] QString ringDevicePickerLabel(const QString& deviceId, const QString& fallback,
                                            const std::optional<QString>& name);
// The model name cleaned, without format characters and runs of five or
// more digits (serial numbers), cut to 40 at a word boundary; none when
// nothing is left.
[[nodiscard]] std::optional<QString> ringDeviceReportedName(const std::optional<QString>& modelName);

// A capture device label as it may stand while typed: dropped characters
// removed and cut to 40, spaces left as typed. None for none and for text
// with a lone surrogate.
[[nodiscard]] std::optional<QString> filterCaptureDeviceLabelTyping(const std::optional<QString>& text);
// The label as stored: dropped characters removed, white space collapsed and
// trimmed, cut to 40. None as above.
[[nodiscard]] std::optional<QString> cleanCaptureDeviceLabel(const std::optional<QString>& text);
// White space collapsed, trimmed and lower-cased: labels with equal keys are
// the same label.
[[nodiscard]] QString captureDeviceLabelCompareKey(const QString& label);

// The kind from the system name (trimmed, any case) and, on "ios", the model.
[[nodiscard]] RingDeviceKind ringDeviceKindFor(const std::optional<QString>& modelName, const QString& systemName);
// The reported name of the model, else the kind's label.
[[nodiscard]] QString ringDeviceShortName(RingDeviceKind kind, const std::optional<QString>& modelName);
// "Signed in as " and the trimmed e-mail, or "this account" for none or blank.
[[nodiscard]] QString signedInAsText(const std::optional<QString>& email);

// At most 64 code units (63 where a pair would split), trailing white space
// trimmed after a cut.
[[nodiscard]] QString clampRingDeviceName(const QString& text);
// The typed text cleaned and clamped; none when nothing is left.
[[nodiscard]] std::optional<QString> ringDeviceNameFromInput(const QString& text);
// The name from the model, else from the system name, else none.
[[nodiscard]] std::optional<QString> defaultRingDeviceName(const QString& model, const QString& systemName);
// The cleaned name, else model + " (" + system + ")".
[[nodiscard]] QString ringDeviceTitle(const QString& model, const std::optional<QString>& name,
                                      const QString& systemName);
// For a named device its model and system where they add to the name, then
// the app kind's label, joined by " · "; none when there is nothing.
[[nodiscard]] std::optional<QString> ringDeviceSubtitle(std::optional<RingAppKind> appKind, const QString& model,
                                                        const std::optional<QString>& name,
                                                        const QString& systemName);

}  // namespace pv
