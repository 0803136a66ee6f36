// The bytes of a picked file turned into text, and the Windows-1252 code
// page. decodeLegacyText never throws and loses nothing: its text is the
// bytes as UTF-8 (a leading mark dropped) or all of them as Windows-1252;
// every byte decoded and encoded again is that byte; encoding gives one byte
// per code point of any text (flag 0x10 of the flags byte gives raw UTF-16,
// lone surrogates included).
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "import/legacy/windows_1252.h"

namespace {

qsizetype codePoints(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++n) {
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pv::fuzz::FuzzInput in = pv::fuzz::readFuzzInput(data, size);
  pv::fuzz::guarded([&] {
    const QByteArray& bytes = in.bytes;
    const QString codePage = pv::decodeWindows1252(bytes);
    pv::fuzz::check(codePage.size() == bytes.size(), "not one character per byte", codePage);
    pv::fuzz::check(pv::encodeWindows1252(codePage) == bytes, "a byte does not come back", codePage);

    const QString text = pv::decodeLegacyText(bytes);
    const QByteArray utf8 = text.toUtf8();
    const bool asUtf8 = utf8 == bytes || (bytes.startsWith("\xEF\xBB\xBF") && utf8 == bytes.mid(3));
    pv::fuzz::check(asUtf8 || text == codePage, "the text is neither the UTF-8 nor the code page reading", text);

    const QByteArray encoded = pv::encodeWindows1252(in.text);
    pv::fuzz::check(encoded.size() == codePoints(in.text), "not one byte per code point", in.text);
  });
  return 0;
}
