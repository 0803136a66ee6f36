#include "import/legacy/windows_1252.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <utility>

namespace pv {

namespace {

// Bytes 0x80..0x9F as the WHATWG Encoding Standard maps them; 0 marks the
// five unassigned bytes, which stay the control characters of their number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 0x98
};

using ReverseEntry = std::pair<char16_t, char>;
using ReverseTable = std::array<ReverseEntry, 27>;

// The 27 mapped characters with their bytes, sorted by character.
const ReverseTable& cp1252Reverse() {
  static const ReverseTable table = [] {
    ReverseTable entries{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
      if (kHighControls[i] != 0) entries[n++] = {kHighControls[i], static_cast<char>(0x80 + i)};
    }
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return table;
}

bool isUnassigned(char32_t c) { return c >= 0x80 && c <= 0x9F && kHighControls[c - 0x80] == 0; }

}  // namespace

QString decodeWindows1252(QByteArrayView bytes) {
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    const char16_t mapped = byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : 0;
    *out++ = QChar(mapped != 0 ? mapped : char16_t{byte});
  }
  return text;
}

QByteArray encodeWindows1252(QStringView text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  const ReverseTable& reverse = cp1252Reverse();
  for (qsizetype i = 0; i < text.size(); ++i) {
    char32_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF) || isUnassigned(c)) {
      bytes.append(static_cast<char>(c));
      continue;
    }
    const auto found = std::lower_bound(reverse.begin(), reverse.end(), c,
                                        [](const ReverseEntry& e, char32_t v) { return e.first < v; });
    bytes.append(found != reverse.end() && found->first == c ? found->second : '?');
  }
  return bytes;
}

QString decodeLegacyText(QByteArrayView bytes) {
  // The decoder keeps a leading mark (only the rule below drops one), and is
  // stateless so that a sequence cut off at the end counts as an error.
  QStringDecoder utf8(QStringConverter::Utf8,
                      QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) text = decodeWindows1252(bytes);
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  return text;
}

}  // namespace pv
