#include "cloud/blobs/capture_device_list_words.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

namespace pv {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString kIsolate = QString(QChar(0x2068));
const QString kPop = QString(QChar(0x2069));

QString isolated(const QString& text) { return kIsolate + text + kPop; }

ListedCapturer listed(const QString& label) {
  ListedCapturer device;
  device.grantee.granteeUid = u"uid-"_s + label;
  device.grantee.label = label;
  return device;
}

TEST(CaptureDeviceListWords, ReportedTitlesAreCleanedJoinedAndIsolated) {
  struct Row {
    std::optional<QString> email;
    std::optional<QString> deviceName;
    QString title;
  };
  const std::vector<Row> rows{
      {u"ada@example.com"_s, u"Pixel"_s, isolated(u"ada@example.com / Pixel"_s)},
      {u"ada@example.com"_s, std::nullopt, isolated(u"ada@example.com"_s)},
      {std::nullopt, u"Pixel"_s, isolated(u"Pixel"_s)},
      {std::nullopt, std::nullopt, u"an unnamed capture device"_s},
      {u""_s, u"   "_s, u"an unnamed capture device"_s},
      // A reported name cannot turn the sentence around it or break its line.
      {u"ada@example.com"_s, u"Pi\u202Exel\nphone"_s, isolated(u"ada@example.com / Pixel phone"_s)},
      {u"a\u2067b"_s, std::nullopt, isolated(u"ab"_s)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(reportedCapturerTitle(row.email, row.deviceName), row.title) << row.title.toStdString();
    SpkGrantEntry entry;
    entry.email = row.email;
    entry.deviceName = row.deviceName;
    EXPECT_EQ(unlistedCapturerTitle(entry), row.title);
  }
}

TEST(CaptureDeviceListWords, ApprovedDevicesShowTheirCleanedLabel) {
  EXPECT_EQ(capturerShownName(u"Kitchen  phone "_s), isolated(u"Kitchen phone"_s));
  EXPECT_EQ(capturerShownName(QString()), u"Unnamed capture device"_s);
  EXPECT_EQ(capturerShownName(u"\u200B\t"_s), u"Unnamed capture device"_s);
}

TEST(CaptureDeviceListWords, SharedNamesIgnoreCaseAndSpacingButNeverEmptyLabels) {
  const QList<ListedCapturer> devices{listed(u"Kitchen Phone"_s), listed(u"kitchen   phone "_s), listed(u"Hall"_s),
                                      listed(QString()), listed(QString())};
  EXPECT_EQ(capturerSharedNameFlags(devices), (QList<bool>{true, true, false, false, false}));
  EXPECT_TRUE(capturerSharedNameFlags({}).isEmpty());
}

TEST(CaptureDeviceListWords, AlsoRevokedSentenceForOneAndForMore) {
  EXPECT_EQ(capturerAlsoRevokedCopy(u"Approved."_s, 1),
            u"Approved. 1 other capture device also had to be revoked — its approval could not be verified. "
            u"Re-approve it from \"Add a capture device\" if it should still have access."_s);
  EXPECT_EQ(capturerAlsoRevokedCopy(u"Revoked."_s, 3),
            u"Revoked. 3 other capture devices also had to be revoked — their approval could not be verified. "
            u"Re-approve them from \"Add a capture device\" if they should still have access."_s);
}

TEST(CaptureDeviceListWords, FinishRevokingFirstNamesThePendingDevice) {
  SpkGrantEntry entry;
  entry.email = u"bo@example.com"_s;
  entry.deviceName = u"Tablet"_s;
  EXPECT_EQ(finishRevokingFirstMessage(entry),
            u"Finish revoking "_s + isolated(u"bo@example.com / Tablet"_s) +
                u" first (use \"Finish revoking\" on the capture-devices card), then try this one again."_s);
  EXPECT_EQ(finishRevokingFirstMessage(std::nullopt),
            u"Finish revoking an unnamed capture device first (use \"Finish revoking\" on the capture-devices "
            u"card), then try this one again."_s);
}

TEST(CaptureDeviceListWords, NameTypingRuleByCharacterClass) {
  const QString forty(40, u'a');
  const QString pair = u"\U0001F600"_s;
  struct Row {
    const char* what;
    QString typed;
    qsizetype caret;
    std::optional<CaptureDeviceLabelEdit> result;
  };
  const std::vector<Row> rows{
      {"plain text stands", u"Phone"_s, 5, CaptureDeviceLabelEdit{u"Phone"_s, 5}},
      {"tab becomes a space", u"a\tb"_s, 2, CaptureDeviceLabelEdit{u"a b"_s, 2}},
      {"line feed becomes a space", u"a\nb"_s, 2, CaptureDeviceLabelEdit{u"a b"_s, 2}},
      {"carriage return becomes a space", u"a\rb"_s, 2, CaptureDeviceLabelEdit{u"a b"_s, 2}},
      {"control character goes", u"a\u0007b"_s, 2, CaptureDeviceLabelEdit{u"ab"_s, 2}},
      {"C1 control goes", u"a\u0085b"_s, 3, CaptureDeviceLabelEdit{u"ab"_s, 2}},
      {"delete goes", u"ab\u007F"_s, 3, CaptureDeviceLabelEdit{u"ab"_s, 2}},
      {"zero-width space goes", u"a\u200Bb"_s, 2, CaptureDeviceLabelEdit{u"ab"_s, 2}},
      {"bidi override goes", u"\u202Eab"_s, 1, CaptureDeviceLabelEdit{u"ab"_s, 1}},
      {"zero-width joiner stays", u"a\u200Db"_s, 2, CaptureDeviceLabelEdit{u"a\u200Db"_s, 2}},
      {"zero-width non-joiner stays", u"a\u200Cb"_s, 2, CaptureDeviceLabelEdit{u"a\u200Cb"_s, 2}},
      {"variation selectors stay", u"\u2764\uFE0F\uFE0E"_s, 3, CaptureDeviceLabelEdit{u"\u2764\uFE0F\uFE0E"_s, 3}},
      {"lone high surrogate refused", u"a"_s + QChar(0xD83D), 2, std::nullopt},
      {"lone low surrogate refused", QString(QChar(0xDE00)) + u"a"_s, 1, std::nullopt},
      {"41 units cut to 40", forty + u"b"_s, 41, CaptureDeviceLabelEdit{forty, 40}},
      {"pair across the limit cut to 39", QString(39, u'a') + pair, 41,
       CaptureDeviceLabelEdit{QString(39, u'a'), 39}},
      {"pair ending at 40 stands", QString(38, u'a') + pair, 40, CaptureDeviceLabelEdit{QString(38, u'a') + pair, 40}},
      {"caret outside the typed text goes to the end", u"a\tb"_s, 9, CaptureDeviceLabelEdit{u"a b"_s, 3}},
      {"negative caret goes to the end", u"a\u200Bb"_s, -1, CaptureDeviceLabelEdit{u"ab"_s, 2}},
      {"pasted run of dropped characters", u"\u200B\u200B\u0007x"_s, 4, CaptureDeviceLabelEdit{u"x"_s, 1}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(filterCaptureDeviceLabelEdit(row.typed, row.caret), row.result) << row.what;
  }
}

}  // namespace
}  // namespace pv
