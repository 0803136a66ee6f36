// The QR texts that carry fingerprints, enrolment data and capture-device
// invitations: a prefix, a colon and colon-separated fields, each field
// percent-encoded as a URI component. Writing refuses empty required fields;
// reading never throws. Pure; safe on any thread.
//
// A malformed code's reason quotes what was scanned, and scanned texts carry
// secrets (an enrolment session secret, a handoff code): a reason is for
// tests and diagnostics in memory only. It never reaches a log or the crash
// reporter, and screens show their own words for a malformed code; streaming
// one to QDebug prints only its length.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

class QDebug;

namespace pv {

// "pennyvane-fp-v1": a device that offers no enrolment data.
struct DeviceFingerprintPayload {
  QString fingerprint;
  friend bool operator==(const DeviceFingerprintPayload&, const DeviceFingerprintPayload&) = default;
};

// "pennyvane-enroll-v1"; its device id is checked, not kept.
struct DeviceEnrollmentPayload {
  QString fingerprint;
  std::optional<QString> escrowFingerprint;
  std::optional<std::int64_t> documentsFloor;
  friend bool operator==(const DeviceEnrollmentPayload&, const DeviceEnrollmentPayload&) = default;
};

// "pennyvane-enroll-v2": recognised and checked; nothing is taken from it.
struct DeviceEnrollmentV2Payload {
  friend bool operator==(const DeviceEnrollmentV2Payload&, const DeviceEnrollmentV2Payload&) = default;
};

// "pennyvane-capinvite-v1": recognised and checked only.
struct CaptureInvitePayload {
  friend bool operator==(const CaptureInvitePayload&, const CaptureInvitePayload&) = default;
};

// "pennyvane-capdevice-v1".
struct CaptureDevicePayload {
  QString captureDeviceCode;
  QString fingerprint;
  friend bool operator==(const CaptureDevicePayload&, const CaptureDevicePayload&) = default;
};

using EnrollmentQrPayload = std::variant<DeviceFingerprintPayload, DeviceEnrollmentPayload,
                                         DeviceEnrollmentV2Payload, CaptureInvitePayload, CaptureDevicePayload>;

struct EnrollmentQrDecoded {
  EnrollmentQrPayload payload;
};

struct EnrollmentQrMalformed {
  QString reason;  // may quote the scanned text: never logged
};

using EnrollmentQrDecodeResult = std::variant<EnrollmentQrDecoded, EnrollmentQrMalformed>;

QDebug operator<<(QDebug debug, const EnrollmentQrMalformed& malformed);

// "pennyvane-enroll-v1:" and the encoded device id, fingerprint, escrow
// fingerprint and floor; absent ones are empty fields. Throws ArgumentError
// ("deviceId", "fp") for an empty device id or fingerprint.
[[nodiscard]] QString encodeDeviceEnrollmentQr(const QString& deviceId, const std::optional<QString>& escrowFingerprint,
                                               std::optional<std::int64_t> documentsFloor,
                                               const QString& fingerprint);

// "pennyvane-capinvite-v1:" and the encoded owner uid, floor, handoff code
// and join invite. Throws ArgumentError ("ownerUid", "handoff") for an empty
// owner uid or handoff code.
[[nodiscard]] QString encodeCaptureInviteQr(std::optional<std::int64_t> documentsFloor, const QString& handoff,
                                            const std::optional<QString>& joinInvite, const QString& ownerUid);

[[nodiscard]] EnrollmentQrDecodeResult decodeEnrollmentQr(const QString& scanned);

}  // namespace pv
