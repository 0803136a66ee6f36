// Windows-1252, the one code page besides UTF-8 that legacy files use, and
// the decoding of a picked export or statement file into text. Pure
// functions; safe on any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace pv {

// One character per byte: the 27 assigned bytes of 0x80..0x9F give their
// characters (0x80 is U+20AC), every other byte the character of its number.
[[nodiscard]] QString decodeWindows1252(QByteArrayView bytes);

// One byte per code point; a code point outside the code page, a lone
// surrogate included, becomes "?". U+0081, U+008D, U+008F, U+0090 and
// U+009D keep their bytes; the other characters of 0x80..0x9F become "?".
[[nodiscard]] QByteArray encodeWindows1252(QStringView text);

// Strict UTF-8 when the bytes are that, else Windows-1252 for all of them;
// then one leading U+FEFF dropped. Never fails.
[[nodiscard]] QString decodeLegacyText(QByteArrayView bytes);

// The code page the legacy edition wrote its narrow texts in.
struct AnsiCodePage {
  static constexpr const char* name = "windows-1252";
  [[nodiscard]] static QString decode(QByteArrayView bytes) { return decodeWindows1252(bytes); }
  [[nodiscard]] static QByteArray encode(QStringView text) { return encodeWindows1252(text); }
};

}  // namespace pv
