#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <functional>

#include "import/legacy/pvk/pvk_file.h"
#include "import/testing/pvk_writer.h"

namespace pv {
namespace {

void setU32(QByteArray& bytes, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Unframed content: a header with the given fields, then `payload` bytes of 0x5A.
QByteArray content(quint32 payloadLength, quint32 plainLength, quint32 typeAndFlags = 2, qsizetype payload = -1) {
  QByteArray out(kPvkHeaderSize, '\0');
  setU32(out, 0, kPvkHeaderSize);
  setU32(out, 4, payloadLength);
  setU32(out, 8, typeAndFlags);
  setU32(out, 12, plainLength);
  setU32(out, 24, 17);
  out[32] = 0x01;   // seed
  out[900] = 0x02;  // password hash
  out.append(QByteArray(payload < 0 ? payloadLength : payload, 0x5A));
  return out;
}

std::optional<PvkProblem> problemOf(const QByteArray& bytes) {
  try {
    (void)parsePvk(bytes);
    return std::nullopt;
  } catch (const PvkException& e) {
    return e.problem();
  }
}

TEST(PvkFile, LooksLikePvkNeedsTheMagicAndSixteenBytes) {
  const QByteArray magic(reinterpret_cast<const char*>(kPvkMagic), 8);
  EXPECT_FALSE(looksLikePvk(magic + QByteArray(7, 'x')));
  EXPECT_TRUE(looksLikePvk(magic + QByteArray(8, 'x')));
  EXPECT_FALSE(looksLikePvk(QByteArray("PVKFILE\x1b", 8) + QByteArray(8, 'x')));
  EXPECT_EQ(problemOf(magic + QByteArray(7, 'x')), PvkProblem::notPvk);
  EXPECT_EQ(problemOf(magic + QByteArray(8, 'x')), PvkProblem::damaged);
}

TEST(PvkFile, ParsesTheHeaderFieldsAndCopiesThePayload) {
  QByteArray body = content(600, 4000, 0x502);
  body.append("trailing bytes are ignored");
  const PvkFile file = parsePvk(testing::framePvk(body, 77));
  EXPECT_EQ(file.header.payloadLength, 600u);
  EXPECT_EQ(file.header.plainLength, 4000u);
  EXPECT_EQ(file.header.saveCount, 17u);
  EXPECT_EQ(file.header.seed[0], 0x01);
  EXPECT_TRUE(file.header.passwordBit());
  EXPECT_TRUE(file.header.hostBit());
  EXPECT_TRUE(file.header.hasPasswordHash());
  EXPECT_FALSE(file.header.hasPayloadHash());
  EXPECT_FALSE(file.header.hasHostHash());
  EXPECT_EQ(file.payload, QByteArray(600, 0x5A));
}

TEST(PvkFile, SmallestFileIsTwoFramesOfHeaderOnly) {
  const QByteArray bytes = testing::framePvk(content(0, 1024));
  ASSERT_EQ(bytes.size(), 1024);
  EXPECT_TRUE(parsePvk(bytes).payload.isEmpty());
}

struct FileCase {
  const char* what;
  std::function<QByteArray()> bytes;
  std::optional<PvkProblem> problem;
};

TEST(PvkFile, FramingAndHeaderChecksInTheirOrder) {
  const auto framed = [](QByteArray body) { return testing::framePvk(body); };
  const auto frames = [](int n) { return content(0, 0, 2, n * 496 - kPvkHeaderSize); };
  const FileCase cases[] = {
      {"1023 bytes", [&] { return framed(content(0, 0)).left(1023); }, PvkProblem::damaged},
      {"a last frame of only its header", [&] { return framed(frames(2) + QByteArray(1, 'x')).left(1024 + 16); },
       PvkProblem::damaged},
      {"one content byte in the last frame", [&] { return framed(frames(2) + QByteArray(1, 'x')); }, std::nullopt},
      {"frames swapped",
       [&] {
         const QByteArray b = framed(frames(3));
         return b.left(512) + b.mid(1024, 512) + b.mid(512, 512);
       },
       PvkProblem::damaged},
      {"a frame index off by one",
       [&] {
         QByteArray b = framed(frames(3));
         setU32(b, 1024 + 8, 3);
         return b;
       },
       PvkProblem::damaged},
      {"a frame with another file tag",
       [&] {
         QByteArray b = framed(frames(3));
         setU32(b, 512 + 12, 1);
         return b;
       },
       PvkProblem::damaged},
      {"a frame without the magic",
       [&] {
         QByteArray b = framed(frames(3));
         b[512] = 'Q';
         return b;
       },
       PvkProblem::damaged},
      {"type 3", [&] { return framed(content(0, 0, 3)); }, PvkProblem::unsupportedType},
      {"type 2 with flags not read", [&] { return framed(content(0, 0, 0xFFFF'F802u)); }, std::nullopt},
      {"header size 991 and type 3",
       [&] {
         QByteArray c = content(0, 0, 3);
         setU32(c, 0, 991);
         return framed(c);
       },
       PvkProblem::damaged},
      {"type 3 with a payload past the end", [&] { return framed(content(5000, 0, 3, 0)); },
       PvkProblem::unsupportedType},
      {"payload past the end", [&] { return framed(content(5000, 0, 2, 100)); }, PvkProblem::damaged},
      {"plain length of 64 MiB and one", [&] { return framed(content(70000, 67'108'865)); }, PvkProblem::damaged},
      {"plain length exactly 64 MiB", [&] { return framed(content(70000, 67'108'864)); }, std::nullopt},
      {"plain length 1032 times the payload plus 1024", [&] { return framed(content(10, 11344)); }, std::nullopt},
      {"plain length one more than that", [&] { return framed(content(10, 11345)); }, PvkProblem::damaged},
  };
  for (const FileCase& c : cases) EXPECT_EQ(problemOf(c.bytes()), c.problem) << c.what;
}

TEST(PvkFile, TextFormsShowNoSecrets) {
  PvkHeader header;
  header.typeAndFlags = 0x502;
  header.saveCount = 17;
  header.payloadLength = 5000;
  header.plainLength = 40000;
  EXPECT_EQ(header.toString(), QStringLiteral("PvkHeader(type 2, flags 0x502, saves 17, 5000 -> 40000 bytes)"));

  const PvkSecrets secrets(QStringView(u"hunter2"), QStringView(u"DESK-01"));
  EXPECT_EQ(secrets.toString(), QStringLiteral("PvkSecrets(<hidden>)"));
  const PvkSecrets copy = secrets;
  EXPECT_EQ(copy.password(), QStringView(u"hunter2"));
  EXPECT_EQ(copy.computerName(), QStringView(u"DESK-01"));
  EXPECT_FALSE(PvkSecrets().password().has_value());
  EXPECT_EQ(PvkSecrets(QStringView(), std::nullopt).password(), QStringView());

  EXPECT_STREQ(PvkException(PvkProblem::wrongHost).what(),
               "PvkException(wrongHost): That computer name is not the one this .pvk file was saved on.");
}

}  // namespace
}  // namespace pv
