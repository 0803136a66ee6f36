#include "cloud/blobs/capturer_device_code.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/blobs/capturer_grant_request.h"

namespace pv {
namespace {

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

TEST(CapturerDeviceCode, DecodesWholeCodesOnly) {
  const QByteArray key(32, 'k');
  const QString keyText = b64(key);
  const QString name = b64(QByteArrayLiteral("Kitchen Pixel \xE2\x9C\x93"));
  struct Case {
    QString text;
    bool decodes;
    QString uid = {};
    std::optional<QString> suggested = std::nullopt;
  };
  const Case cases[] = {
      {"pennyvane-cap-v1:g1:" + keyText, true, "g1"},
      {"  \n pennyvane-cap-v1:g1:" + keyText + "\t ", true, "g1"},
      {"pennyvane-cap-v2:g1:" + name + ":" + keyText, true, "g1", QStringLiteral("Kitchen Pixel \u2713")},
      {"pennyvane-cap-v2:g1::" + keyText, true, "g1", QString()},
      {"pennyvane-cap-v1:g1:" + b64(QByteArray(31, 'k')), false},
      {"pennyvane-cap-v1:g1:" + b64(QByteArray(33, 'k')), false},
      {"pennyvane-cap-v1::" + keyText, false},
      {"pennyvane-cap-v1:g1" + keyText, false},
      {"pennyvane-cap-v1:g1:" + keyText.left(40) + "*" + keyText.mid(41), false},
      {"pennyvane-cap-v1:g1:" + keyText + ":extra", false},
      {"pennyvane-cap-v2:g1:" + b64(QByteArrayLiteral("\xFF\xFEname")) + ":" + keyText, false},
      {"pennyvane-cap-v2:g1:" + keyText, false},
      {"pennyvane-cap-v2:g1:%%:" + keyText, false},
      {"pennyvane-cap-v3:g1:" + keyText, false},
      {"PENNYVANE-CAP-V1:g1:" + keyText, false},
      {"pennyvane-cap-v1:g1:" + keyText.left(20) + QStringLiteral("\u00E9") + keyText.mid(21), false},
      {QString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const std::optional<CapturerDeviceCode> code = CapturerDeviceCode::tryDecode(c.text);
    ASSERT_EQ(code.has_value(), c.decodes);
    if (!code) continue;
    EXPECT_EQ(code->granteeUid, c.uid);
    EXPECT_EQ(code->devicePubKey, key);
    EXPECT_EQ(code->suggestedName, c.suggested);
  }
}

SpkGrant fullGrant() {
  SpkGrant grant;
  grant.grantId = QStringLiteral("grant-1");
  grant.granteeDevicePubKey = QByteArray(32, 'k');
  grant.sealedSpk = QByteArray(80, 's');
  grant.spkVersion = 3;
  grant.createdAtMillis = 1000;
  grant.revokedAtMillis = 2000;
  grant.approvalMac = QByteArray(32, 'm');
  grant.anchorKeyVersion = 1;
  return grant;
}

TEST(CapturerGrantRequest, ReadsBackWhatItWrites) {
  CapturerGrantRequest request;
  request.approveGranteeUid = QStringLiteral("g1");
  request.approveCaptureDeviceId = QStringLiteral("CAP1");
  request.approveGrant = fullGrant();
  request.approveDeviceName = QStringLiteral("Pixel");
  request.revokeUid = QStringLiteral("g2");
  request.revokeDeviceId = QStringLiteral("CAP2");
  request.revokeServedDocs = QList<SpkGrantDeviceRef>{{QStringLiteral("g2"), QStringLiteral("LIE")}};
  request.offeredAgain = {{QStringLiteral("g3"), QStringLiteral("CAP3")}};
  SpkGrant plain = fullGrant();
  plain.revokedAtMillis.reset();
  plain.approvalMac.reset();
  plain.anchorKeyVersion.reset();
  request.reissuedGrants = {{QStringLiteral("g4"), QStringLiteral("CAP4"), plain, std::nullopt},
                            {QStringLiteral("g5"), QStringLiteral("CAP5"), fullGrant(), QStringLiteral("Tab")}};
  const OrderedJson json = capturerGrantRequestJson(request);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"approveGranteeUid", "approveCaptureDeviceId", "approveGrant",
                                            "approveDeviceName", "revokeUid", "revokeDeviceId", "revokeServedDocs",
                                            "offeredAgain", "reissuedGrants"}));
  EXPECT_EQ(json["reissuedGrants"][0]["grant"].dump(),
            R"({"v":1,"grantId":"grant-1","granteeDevicePubKey":")" + QByteArray(32, 'k').toBase64().toStdString() +
                R"(","sealedSpk":")" + QByteArray(80, 's').toBase64().toStdString() +
                R"(","grantType":"capturer","spkVersion":3,"createdAtMillis":1000})");

  const CapturerGrantRequest read = readCapturerGrantRequest(OrderedJson::parse(json.dump()));
  EXPECT_EQ(read.approveGrant, request.approveGrant);
  EXPECT_EQ(read.approveDeviceName, request.approveDeviceName);
  EXPECT_EQ(read.revokeDeviceId, request.revokeDeviceId);
  EXPECT_EQ(read.revokeServedDocs, request.revokeServedDocs);
  EXPECT_TRUE(read.additionalRevokeDevices.isEmpty());
  EXPECT_EQ(read.offeredAgain, request.offeredAgain);
  ASSERT_EQ(read.reissuedGrants.size(), 2);
  EXPECT_EQ(read.reissuedGrants[0].grant, plain);
  EXPECT_EQ(read.reissuedGrants[1].grant, fullGrant());
  EXPECT_EQ(read.reissuedGrants[1].deviceName, QStringLiteral("Tab"));
}

TEST(CapturerGrantRequest, RefusesWhatItCannotRead) {
  const OrderedJson good =
      capturerGrantRequestJson(CapturerGrantRequest{.approveGranteeUid = QStringLiteral("g1"),
                                                    .approveCaptureDeviceId = QStringLiteral("CAP1"),
                                                    .approveGrant = fullGrant(),
                                                    .approveDeviceName = std::nullopt,
                                                    .revokeUid = std::nullopt,
                                                    .revokeDeviceId = std::nullopt,
                                                    .revokeServedDocs = std::nullopt,
                                                    .additionalRevokeDevices = {},
                                                    .offeredAgain = {},
                                                    .reissuedGrants = {}});
  struct Case {
    const char* name;
    std::function<void(OrderedJson&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"grant type", [](OrderedJson& j) { j["approveGrant"]["grantType"] = "viewer"; },
       R"(grantType: must be "owner" or "capturer")"},
      {"version missing", [](OrderedJson& j) { j["approveGrant"].erase("v"); }, "v: is missing"},
      {"fractional version", [](OrderedJson& j) { j["approveGrant"]["spkVersion"] = 1.5; },
       "spkVersion: must be an integer"},
      {"bad Base64", [](OrderedJson& j) { j["approveGrant"]["sealedSpk"] = "%%"; }, "sealedSpk: must be Base64 text"},
      {"grant without its device", [](OrderedJson& j) { j.erase("approveCaptureDeviceId"); },
       "approveGrant: needs the approved device's grantee uid and capture device id"},
      {"uid not text", [](OrderedJson& j) { j["revokeUid"] = 7; }, "revokeUid: must be text"},
      {"refs not a list", [](OrderedJson& j) { j["offeredAgain"] = OrderedJson::object(); },
       "offeredAgain: must be a list"},
      {"ref without its device",
       [](OrderedJson& j) { j["revokeServedDocs"] = OrderedJson::parse(R"([{"granteeUid":"g"}])"); },
       "captureDeviceId: is missing"},
      {"reissued grant not an object", [](OrderedJson& j) { j["reissuedGrants"] = OrderedJson::parse("[1]"); },
       "reissuedGrants: must be an object"},
      {"request not an object", [](OrderedJson& j) { j = OrderedJson::array(); }, "request: must be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedJson damaged = good;
    c.damage(damaged);
    try {
      (void)readCapturerGrantRequest(damaged);
      ADD_FAILURE() << "read";
    } catch (const CapturerGrantRequestFormatError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace pv
