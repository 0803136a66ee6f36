#include <gtest/gtest.h>

#include <QString>

#include <optional>

#include "cloud/keys/ring/ring_device_names.h"

namespace pv {
namespace {

const QString kEmoji = QStringLiteral("\U0001F600");  // a surrogate pair
const std::optional<QString> kNone;

QString letters(int count) { return QString(count, QLatin1Char('a')); }

TEST(RingDeviceNames, CleaningDropsControlsAndDirectionMarks) {
  struct Case {
    QString name;
    QString cleaned;
  };
  const Case cases[] = {
      {QStringLiteral("  Work\tlaptop \n"), QStringLiteral("Work laptop")},
      {QStringLiteral("a\u0000b\u0007c\u007fd\u009fe"), QStringLiteral("abcde")},
      {QStringLiteral("Ev\u202eil\u2066 \u200fM\u061cac\u200e"), QStringLiteral("Evil Mac")},
      {QStringLiteral("keep\u200b\u00adthese"), QStringLiteral("keep\u200b\u00adthese")},
      {QStringLiteral("\u00a0wide\u3000space\u2029"), QStringLiteral("wide space")},
      {kEmoji + QStringLiteral(" phone"), kEmoji + QStringLiteral(" phone")},
      {QStringLiteral("lone\xd800 half"), QStringLiteral("lone\xd800 half")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    EXPECT_EQ(_cleanName(c.name), c.cleaned);
  }
}

TEST(RingDeviceNames, DisplayNamesShortIdsAndPickerLabels) {
  const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
  EXPECT_EQ(shortRingDeviceId(id), QStringLiteral("abcdef"));
  EXPECT_EQ(shortRingDeviceId(QStringLiteral("abc")), QStringLiteral("abc"));
  EXPECT_EQ(shortRingDeviceId(QStringLiteral("abcdef")), QStringLiteral("abcdef"));

  EXPECT_EQ(ringDeviceDisplayName(QStringLiteral("Pixel 8"), QStringLiteral(" My\tphone ")),
            QStringLiteral("My phone"));
  EXPECT_EQ(ringDeviceDisplayName(QStringLiteral("Pixel 8"), QStringLiteral("\u202e\u0007\t\u2066")),
            QStringLiteral("Pixel 8"));
  EXPECT_EQ(ringDeviceDisplayName(QStringLiteral("Pixel 8"), kNone), QStringLiteral("Pixel 8"));
  EXPECT_EQ(ringDevicePickerLabel(id, QStringLiteral("Pixel 8"), QStringLiteral("Phone")),
            QStringLiteral("Phone (\u2026abcdef)"));
}

TEST(RingDeviceNames, ReportedNamesLoseSerialsFormatCharactersAndLength) {
  struct Case {
    const char* what;
    std::optional<QString> model;
    std::optional<QString> reported;
  };
  QString spaced = QString(35, QLatin1Char('m')) + QLatin1Char(' ') + QString(14, QLatin1Char('n'));
  const Case cases[] = {
      {"none", kNone, kNone},
      {"a serial number", QStringLiteral("ThinkPad X1 SN 1234567 Carbon"), QStringLiteral("ThinkPad X1 SN Carbon")},
      {"a model number of four digits", QStringLiteral("Dell 7420"), QStringLiteral("Dell 7420")},
      {"format characters", QStringLiteral("Sur\u200bface\u2060 Pro\ufeff"), QStringLiteral("Surface Pro")},
      {"only a serial", QStringLiteral(" 99999 "), kNone},
      {"a space at index 35 of 50", spaced, spaced.first(35)},
      {"no space in 50", letters(50), letters(40)},
      {"a space at the limit", letters(40) + QStringLiteral(" b"), letters(40)},
      {"a format character and 45 letters", QStringLiteral("\u200b") + letters(45), letters(40)},
      {"a pair across the limit", letters(39) + kEmoji + letters(5), letters(39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ringDeviceReportedName(c.model), c.reported);
  }
}

TEST(CaptureDeviceLabels, DropInvisibleCharactersAndKeepToTheLimit) {
  const QString joined = kEmoji + QStringLiteral("\u200d") + kEmoji + QStringLiteral("\ufe0f");
  struct Case {
    const char* what;
    std::optional<QString> typed;
    std::optional<QString> typing;
    std::optional<QString> stored;
  };
  const Case cases[] = {
      {"none", kNone, kNone, kNone},
      {"a zero-width space", QStringLiteral("Front\u200bdoor"), QStringLiteral("Frontdoor"),
       QStringLiteral("Frontdoor")},
      {"a joiner between emoji", joined, joined, joined},
      {"fillers and tags", QStringLiteral("a\u3164b\U000E0041c\u180ed\u00ad"), QStringLiteral("abcd"),
       QStringLiteral("abcd")},
      {"a lone surrogate", QStringLiteral("cam\xdc00"), kNone, kNone},
      {"controls and spaces", QStringLiteral(" \tdesk \u0001 cam "), QStringLiteral("  desk  cam "),
       QStringLiteral("desk cam")},
      {"45 characters", letters(45), letters(40), letters(40)},
      {"a pair across the limit", letters(39) + kEmoji + letters(4), letters(39), letters(39)},
      {"a space at the cut", letters(39) + QStringLiteral("  b"), letters(39) + QLatin1Char(' '), letters(39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(filterCaptureDeviceLabelTyping(c.typed), c.typing);
    EXPECT_EQ(cleanCaptureDeviceLabel(c.typed), c.stored);
  }
  EXPECT_EQ(captureDeviceLabelCompareKey(QStringLiteral("  Front   DOOR ")),
            captureDeviceLabelCompareKey(QStringLiteral("front door")));
  EXPECT_NE(captureDeviceLabelCompareKey(QStringLiteral("front door")),
            captureDeviceLabelCompareKey(QStringLiteral("frontdoor")));
}

TEST(RingDeviceBadges, KindsShortNamesAndTheSignedInLine) {
  struct Case {
    std::optional<QString> model;
    QString system;
    RingDeviceKind kind;
  };
  const Case cases[] = {
      {QStringLiteral("iPad Pro"), QStringLiteral("iOS"), RingDeviceKind::iPad},
      {QStringLiteral("iPod touch"), QStringLiteral(" ios "), RingDeviceKind::iPhone},
      {QStringLiteral("iPhone 15"), QStringLiteral("IOS"), RingDeviceKind::iPhone},
      {kNone, QStringLiteral("iOS"), RingDeviceKind::iPhoneOrIPad},
      {QStringLiteral("iPad"), QStringLiteral("macOS"), RingDeviceKind::mac},
      {QStringLiteral("XPS"), QStringLiteral("Windows"), RingDeviceKind::windowsComputer},
      {kNone, QStringLiteral("Linux"), RingDeviceKind::linuxComputer},
      {kNone, QStringLiteral("Android"), RingDeviceKind::androidPhone},
      {kNone, QStringLiteral("Plan 9"), RingDeviceKind::unknown},
      {kNone, QString(), RingDeviceKind::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system.toStdString());
    EXPECT_EQ(ringDeviceKindFor(c.model, c.system), c.kind);
  }
  EXPECT_EQ(ringDeviceShortName(RingDeviceKind::iPad, QStringLiteral("iPad Air 123456")), QStringLiteral("iPad Air"));
  EXPECT_EQ(ringDeviceShortName(RingDeviceKind::iPad, QStringLiteral("\u200b")), QStringLiteral("iPad"));
  EXPECT_EQ(ringDeviceShortName(RingDeviceKind::unknown, kNone), QStringLiteral("Unknown device"));
  EXPECT_EQ(toText(RingDeviceKind::iPhoneOrIPad), QStringLiteral("RingDeviceKind.iPhoneOrIPad"));

  // This desktop reports itself as a Linux computer.
  const RingThisDevice here = ringThisDevice(QStringLiteral("ThinkPad T14 Gen 3"));
  EXPECT_EQ(here.kind, RingDeviceKind::linuxComputer);
  EXPECT_EQ(here.shortName(), QStringLiteral("ThinkPad T14 Gen 3"));
  EXPECT_EQ(ringThisDevice(kNone).shortName(), QStringLiteral("Linux computer"));

  EXPECT_EQ(signedInAsText(QStringLiteral("  ann@example.com ")), QStringLiteral("Signed in as ann@example.com"));
  EXPECT_EQ(signedInAsText(QStringLiteral(" \t")), QStringLiteral("Signed in as this account"));
  EXPECT_EQ(signedInAsText(kNone), QStringLiteral("Signed in as this account"));
}

TEST(RingDeviceNames, TypedNamesAreCleanedAndClampedTo64) {
  struct Case {
    const char* what;
    QString typed;
    std::optional<QString> name;
  };
  const Case cases[] = {
      {"70 letters", letters(70), letters(64)},
      {"a pair at 63 and 64", letters(63) + kEmoji, letters(63)},
      {"a space at the cut", letters(63) + QStringLiteral(" b"), letters(63)},
      {"64 letters", letters(64), letters(64)},
      {"only controls and marks", QStringLiteral("\u0001\u202e\t\u2069"), kNone},
      {"spaces and a tab", QStringLiteral("  Home\tdesk  "), QStringLiteral("Home desk")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ringDeviceNameFromInput(c.typed), c.name);
  }
  EXPECT_EQ(clampRingDeviceName(letters(60) + QStringLiteral("    ")), letters(60) + QStringLiteral("    "));
  EXPECT_EQ(clampRingDeviceName(letters(60) + QString(8, QLatin1Char(' '))), letters(60));

  EXPECT_EQ(defaultRingDeviceName(QString(), QStringLiteral("macOS")), QStringLiteral("macOS"));
  EXPECT_EQ(defaultRingDeviceName(QStringLiteral(" MacBook "), QStringLiteral("macOS")), QStringLiteral("MacBook"));
  EXPECT_EQ(defaultRingDeviceName(QStringLiteral("\u0001"), QStringLiteral("\t")), kNone);
}

TEST(RingDeviceNames, TitlesAndSubtitles) {
  const QString model = QStringLiteral("MacBook Air");
  const QString macOS = QStringLiteral("macOS");
  EXPECT_EQ(ringDeviceTitle(model, kNone, macOS), QStringLiteral("MacBook Air (macOS)"));
  EXPECT_EQ(ringDeviceTitle(model, QStringLiteral("\u202e"), macOS), QStringLiteral("MacBook Air (macOS)"));
  EXPECT_EQ(ringDeviceTitle(model, QStringLiteral(" Ann's\tlaptop"), macOS), QStringLiteral("Ann's laptop"));

  struct Case {
    const char* what;
    std::optional<RingAppKind> app;
    std::optional<QString> name;
    QString model;
    QString system;
    std::optional<QString> subtitle;
  };
  const Case cases[] = {
      {"named as its model", RingAppKind::loftdeskDesktop, model, model, macOS,
       QStringLiteral("macOS \u00b7 Loftdesk (desktop)")},
      {"unnamed without an app kind", std::nullopt, kNone, model, macOS, kNone},
      {"unnamed with an app kind", RingAppKind::slipboxWeb, kNone, model, macOS, QStringLiteral("Slipbox (web)")},
      {"named otherwise", std::nullopt, QStringLiteral("Work"), model, macOS,
       QStringLiteral("MacBook Air \u00b7 macOS")},
      {"system equal to the model", RingAppKind::slipboxMobile, QStringLiteral("Work"), macOS, macOS,
       QStringLiteral("macOS \u00b7 Slipbox (mobile)")},
      {"empty model and system", std::nullopt, QStringLiteral("Work"), QString(), QString(), kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ringDeviceSubtitle(c.app, c.model, c.name, c.system), c.subtitle);
  }
}

}  // namespace
}  // namespace pv
