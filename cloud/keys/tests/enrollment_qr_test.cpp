#include <gtest/gtest.h>

#include <QDebug>
#include <QString>

#include <functional>
#include <string>

#include "cloud/keys/enrollment/enrollment_qr.h"
#include "core/error.h"

namespace pv {
namespace {

const QString kFp = QStringLiteral("abandon ability able about above absent absorb abstract absurd abuse access "
                                   "accident");
const QString kId = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kSecret = QStringLiteral("AbCdEfGhIjKlMnOpQr_-09");

std::string reasonOf(const EnrollmentQrDecodeResult& result) {
  if (const auto* refused = std::get_if<EnrollmentQrMalformed>(&result)) return refused->reason.toStdString();
  return "decoded";
}

EnrollmentQrPayload payloadOf(const EnrollmentQrDecodeResult& result) {
  return std::get<EnrollmentQrDecoded>(result).payload;
}

TEST(EnrollmentQr, WritesEnrolmentAndInviteTextsThatReadBack) {
  const QString enroll = encodeDeviceEnrollmentQr(QStringLiteral("dev:1 \u00e9"), QStringLiteral("efp words"), 7, kFp);
  const QString encodedFp = QString(kFp).replace(QLatin1Char(' '), QStringLiteral("%20"));
  EXPECT_EQ(enroll,
            QStringLiteral("pennyvane-enroll-v1:dev%3A1%20%C3%A9:") + encodedFp + QStringLiteral(":efp%20words:7"));
  EXPECT_EQ(payloadOf(decodeEnrollmentQr(enroll)),
            EnrollmentQrPayload(DeviceEnrollmentPayload{kFp, QStringLiteral("efp words"), 7}));

  // Absent fields are empty, and every colon stays.
  const QString bare = encodeDeviceEnrollmentQr(QStringLiteral("d"), std::nullopt, std::nullopt, QStringLiteral("f"));
  EXPECT_EQ(bare, QStringLiteral("pennyvane-enroll-v1:d:f::"));
  EXPECT_EQ(payloadOf(decodeEnrollmentQr(bare)),
            EnrollmentQrPayload(DeviceEnrollmentPayload{QStringLiteral("f"), std::nullopt, std::nullopt}));

  // A byte order mark leading a field is part of it, not dropped.
  const QString marked = QStringLiteral("\uFEFF&\uFEFFfp");
  EXPECT_EQ(payloadOf(decodeEnrollmentQr(encodeDeviceEnrollmentQr(QStringLiteral("d"), marked, 1, marked))),
            EnrollmentQrPayload(DeviceEnrollmentPayload{marked, marked, 1}));

  const QString invite =
      encodeCaptureInviteQr(0, QStringLiteral("hand:off"), std::nullopt, QStringLiteral("owner uid"));
  EXPECT_EQ(invite, QStringLiteral("pennyvane-capinvite-v1:owner%20uid:0:hand%3Aoff:"));
  EXPECT_EQ(payloadOf(decodeEnrollmentQr(invite)), EnrollmentQrPayload(CaptureInvitePayload{}));
  EXPECT_EQ(encodeCaptureInviteQr(std::nullopt, QStringLiteral("h"), QStringLiteral("j/1"), QStringLiteral("o")),
            QStringLiteral("pennyvane-capinvite-v1:o::h:j%2F1"));
}

TEST(EnrollmentQr, WritingRefusesEmptyRequiredFields) {
  struct Case {
    const char* field;
    std::function<void()> write;
  };
  const Case cases[] = {
      {"deviceId", [] { (void)encodeDeviceEnrollmentQr(QString(), std::nullopt, std::nullopt, kFp); }},
      {"fp", [] { (void)encodeDeviceEnrollmentQr(kId, std::nullopt, std::nullopt, QString()); }},
      {"ownerUid", [] { (void)encodeCaptureInviteQr(std::nullopt, QStringLiteral("h"), std::nullopt, QString()); }},
      {"handoff", [] { (void)encodeCaptureInviteQr(std::nullopt, QString(), std::nullopt, QStringLiteral("o")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    try {
      c.write();
      ADD_FAILURE() << "written";
    } catch (const ArgumentError& e) {
      EXPECT_EQ(e.field(), c.field);
      EXPECT_EQ(e.rule(), "must not be empty");
    }
  }
  EXPECT_THROW((void)encodeDeviceEnrollmentQr(kId, std::nullopt, -1, kFp), ArgumentError);
}

TEST(EnrollmentQr, ReadsEachFormat) {
  const QString v2 = QStringLiteral("pennyvane-enroll-v2:") + kId + QStringLiteral(":fp%20words:efp:0:1:") + kSecret;
  struct Case {
    const char* what;
    QString text;
    EnrollmentQrPayload payload;
  };
  const Case cases[] = {
      {"a fingerprint, undecoded", QStringLiteral("pennyvane-fp-v1:") + kFp + QStringLiteral(":%zz"),
       DeviceFingerprintPayload{kFp + QStringLiteral(":%zz")}},
      {"enroll-v1 with a fifth field", QStringLiteral("pennyvane-enroll-v1:d:f:e:12:extra"),
       DeviceEnrollmentPayload{QStringLiteral("f"), QStringLiteral("e"), 12}},
      {"enroll-v1 floor with a leading zero", QStringLiteral("pennyvane-enroll-v1:d:f::007"),
       DeviceEnrollmentPayload{QStringLiteral("f"), std::nullopt, 7}},
      {"enroll-v2", v2, DeviceEnrollmentV2Payload{}},
      {"enroll-v2 at a floor", QStringLiteral("pennyvane-enroll-v2:") + kId + QStringLiteral(":f:e:42:1:") + kSecret,
       DeviceEnrollmentV2Payload{}},
      {"a capture invite", QStringLiteral("pennyvane-capinvite-v1:o:3:h"), CaptureInvitePayload{}},
      {"a capture device", QStringLiteral("pennyvane-capdevice-v1:f%20w:code%2F1:more"),
       CaptureDevicePayload{QStringLiteral("code/1"), QStringLiteral("f w")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EnrollmentQrDecodeResult result = decodeEnrollmentQr(c.text);
    ASSERT_EQ(reasonOf(result), "decoded");
    EXPECT_EQ(payloadOf(result), c.payload);
  }
}

TEST(EnrollmentQr, RefusesMalformedTextsWithTheirReasons) {
  const QString v2 = QStringLiteral("pennyvane-enroll-v2:");
  const QString tail = QStringLiteral(":f:e:0:1:") + kSecret;
  struct Case {
    QString text;
    std::string reason;
  };
  const Case cases[] = {
      {QStringLiteral("hello"), "no \"<prefix>:\" found in \"hello\""},
      {QString(), "no \"<prefix>:\" found in \"\""},
      {QStringLiteral("pennyvane-fp-v2:x"), "unknown prefix \"pennyvane-fp-v2\""},
      {QStringLiteral(":x"), "unknown prefix \"\""},
      {QStringLiteral("pennyvane-fp-v1:"), "pennyvane-fp-v1: empty fp"},
      {QStringLiteral("pennyvane-enroll-v1:d:f:e"), "pennyvane-enroll-v1: expected 4 fields, got a different shape"},
      {QStringLiteral("pennyvane-enroll-v1::f:e:1"), "pennyvane-enroll-v1: deviceId and fp are required"},
      {QStringLiteral("pennyvane-enroll-v1:d::e:1"), "pennyvane-enroll-v1: deviceId and fp are required"},
      {QStringLiteral("pennyvane-enroll-v1:d:f:e:x"), "pennyvane-enroll-v1: floor \"x\" is not a non-negative integer"},
      {QStringLiteral("pennyvane-enroll-v1:d:f:e:-1"),
       "pennyvane-enroll-v1: floor \"-1\" is not a non-negative integer"},
      {QStringLiteral("pennyvane-enroll-v1:d:f:e:99999999999999999999"),
       "pennyvane-enroll-v1: floor \"99999999999999999999\" is not a non-negative integer"},
      {QStringLiteral("pennyvane-enroll-v1:d%4:f:e:1"), "could not decode: invalid percent escape"},
      {QStringLiteral("pennyvane-enroll-v1:d%C3:f:e:1"), "could not decode: percent escapes that are not UTF-8"},
      {QStringLiteral("pennyvane-enroll-v1:d%ED%A0%80:f:e:1"), "could not decode: percent escapes that are not UTF-8"},
      {v2 + kId + tail + QStringLiteral(":7"), "pennyvane-enroll-v2: expected exactly 6 fields"},
      {v2 + kId + QStringLiteral(":f:e:0:1"), "pennyvane-enroll-v2: expected exactly 6 fields"},
      {v2 + kId.toUpper() + tail, "pennyvane-enroll-v2: A_id is not 32 lowercase hex"},
      {v2 + kId.first(31) + tail, "pennyvane-enroll-v2: A_id is not 32 lowercase hex"},
      {v2 + kId + QStringLiteral("::e:0:1:") + kSecret, "pennyvane-enroll-v2: fp is required"},
      {v2 + kId + QStringLiteral(":f::0:1:") + kSecret, "pennyvane-enroll-v2: efp is required"},
      {v2 + kId + QStringLiteral(":f:e:07:1:") + kSecret, "pennyvane-enroll-v2: floor is not a non-negative integer"},
      {v2 + kId + QStringLiteral(":f:e::1:") + kSecret, "pennyvane-enroll-v2: floor is not a non-negative integer"},
      {v2 + kId + QStringLiteral(":f:e:0:0:") + kSecret,
       "pennyvane-enroll-v2: version is not an integer of at least 1"},
      {v2 + kId + QStringLiteral(":f:e:0:01:") + kSecret,
       "pennyvane-enroll-v2: version is not an integer of at least 1"},
      {v2 + kId + QStringLiteral(":f:e:0:2:") + kSecret, "pennyvane-enroll-v2: unsupported version"},
      {v2 + kId + QStringLiteral(":f:e:0:1:") + kSecret.first(21),
       "pennyvane-enroll-v2: S is not 22 base64url characters"},
      {v2 + kId + QStringLiteral(":f:e:0:1:") + kSecret.first(21) + QStringLiteral("="),
       "pennyvane-enroll-v2: S is not 22 base64url characters"},
      {v2 + kId + QStringLiteral(":f%zz:e:0:1:") + kSecret, "could not decode: invalid percent escape"},
      {QStringLiteral("pennyvane-capinvite-v1:o:1"),
       "pennyvane-capinvite-v1: expected at least 3 fields, got a different shape"},
      {QStringLiteral("pennyvane-capinvite-v1:o:1:"), "pennyvane-capinvite-v1: ownerUid and handoff are required"},
      {QStringLiteral("pennyvane-capinvite-v1:o:one:h"),
       "pennyvane-capinvite-v1: floor \"one\" is not a non-negative integer"},
      {QStringLiteral("pennyvane-capinvite-v1:o:1:h:%G0"), "could not decode: invalid percent escape"},
      {QStringLiteral("pennyvane-capdevice-v1:f"), "pennyvane-capdevice-v1: expected 2 fields, got a different shape"},
      {QStringLiteral("pennyvane-capdevice-v1:f:"), "pennyvane-capdevice-v1: fp and deviceCode are required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(reasonOf(decodeEnrollmentQr(c.text)), c.reason);
  }
}

// A reason may quote a scanned secret; its debug form holds only a length.
TEST(EnrollmentQr, DebugFormOfAMalformedCodeHidesTheScannedText) {
  const EnrollmentQrDecodeResult result = decodeEnrollmentQr(QStringLiteral("handoff-secret-123"));
  QString shown;
  QDebug(&shown) << std::get<EnrollmentQrMalformed>(result);
  EXPECT_FALSE(shown.contains(QStringLiteral("secret")));
  EXPECT_TRUE(shown.contains(QStringLiteral("EnrollmentQrMalformed")));
}

}  // namespace
}  // namespace pv
