#include "cloud/keys/ring/ring_device_names.h"

#include <QChar>
#include <QStringList>

namespace pv {
namespace {

constexpr qsizetype kLabelLimit = 40;
constexpr qsizetype kNameLimit = 64;
constexpr qsizetype kShortIdLength = 6;
constexpr qsizetype kSerialDigits = 5;

// Calls `visit(codePoint, lone)` for each code point of `text`: a surrogate
// pair is one code point; a lone surrogate is its own unit, flagged.
template <class Visit>
void forEachCodePoint(const QString& text, Visit&& visit) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      visit(QChar::surrogateToUcs4(c, text[i + 1]), false);
      ++i;
    } else {
      visit(static_cast<char32_t>(c.unicode()), c.isSurrogate());
    }
  }
}

void appendCodePoint(QString& out, char32_t codePoint) {
  if (QChar::requiresSurrogates(codePoint)) {
    out += QChar(QChar::highSurrogate(codePoint));
    out += QChar(QChar::lowSurrogate(codePoint));
  } else {
    out += QChar(static_cast<char16_t>(codePoint));
  }
}

bool isLineSpace(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

bool isDirectionMark(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Invisible and filler characters that capture device labels drop. The
// joiners and the text and emoji variation selectors stay, so that emoji
// sequences survive.
bool _isDroppedFromLabel(char32_t c) {
  if (c == 0x200c || c == 0x200d || c == 0xfe0e || c == 0xfe0f) return false;
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kDropped[] = {
      {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c},   {0x115f, 0x1160},   {0x17b4, 0x17b5},
      {0x180b, 0x180f},   {0x200b, 0x200f},   {0x202a, 0x202e},   {0x2060, 0x206f},   {0x3164, 0x3164},
      {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},   {0xffa0, 0xffa0},   {0xfff0, 0xfff8},   {0x1bca0, 0x1bca3},
      {0x1d173, 0x1d17a}, {0xe0000, 0xe0fff},
  };
  for (const Range& range : kDropped) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

std::optional<QString> _dropFromLabel(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString out;
  out.reserve(text->size());
  bool lone = false;
  forEachCodePoint(*text, [&](char32_t c, bool isLone) {
    if (isLone) {
      lone = true;
    } else if (isLineSpace(c)) {
      out += QLatin1Char(' ');
    } else if (!isControl(c) && !_isDroppedFromLabel(c)) {
      appendCodePoint(out, c);
    }
  });
  if (lone) return std::nullopt;
  return out;
}

QString trimmedEnd(QString text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  text.truncate(end);
  return text;
}

// `limit`, or one less where the unit at limit - 1 starts a surrogate pair.
qsizetype pairSafeLimit(const QString& text, qsizetype limit) {
  return text[limit - 1].isHighSurrogate() ? limit - 1 : limit;
}

// The first 40 units (39 to keep a pair whole).
QString cutAtLabelLimit(const QString& text) {
  if (text.size() <= kLabelLimit) return text;
  return text.first(pairSafeLimit(text, kLabelLimit));
}

// At the limit when a space stands there, else at the last space before it
// (not at the start), else hard at the limit; trailing white space trimmed.
QString _cutAtWordBoundary(const QString& text) {
  if (text.size() <= kLabelLimit) return text;
  const qsizetype limit = pairSafeLimit(text, kLabelLimit);
  if (text[limit] == QLatin1Char(' ')) return trimmedEnd(text.first(limit));
  const qsizetype space = text.lastIndexOf(QLatin1Char(' '), limit - 1);
  return trimmedEnd(text.first(space > 0 ? space : limit));
}

QString withoutFormatCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t c, bool) {
    if (QChar::category(c) != QChar::Other_Format) appendCodePoint(out, c);
  });
  return out;
}

QString withoutSerialNumbers(const QString& text) {
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    qsizetype end = i;
    while (end < text.size() && text[end] >= QLatin1Char('0') && text[end] <= QLatin1Char('9')) ++end;
    if (end > i) {
      if (end - i < kSerialDigits) out += QStringView(text).sliced(i, end - i);
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

QString cleanedOrEmpty(const std::optional<QString>& name) { return name ? _cleanName(*name) : QString(); }

}  // namespace

QStringView ringDeviceKindLabel(RingDeviceKind kind) {
  switch (kind) {
    case RingDeviceKind::windowsComputer:
      return u"Windows computer";
    case RingDeviceKind::mac:
      return u"Mac";
    case RingDeviceKind::linuxComputer:
      return u"Linux computer";
    case RingDeviceKind::androidPhone:
      return u"Android phone";
    case RingDeviceKind::iPad:
      return u"iPad";
    case RingDeviceKind::iPhone:
      return u"iPhone";
    case RingDeviceKind::iPhoneOrIPad:
      return u"iPhone or iPad";
    case RingDeviceKind::unknown:
      return u"Unknown device";
  }
  return u"Unknown device";
}

QString toText(RingDeviceKind kind) {
  static constexpr const char* kNames[] = {"windowsComputer", "mac",    "linuxComputer", "androidPhone",
                                           "iPad",            "iPhone", "iPhoneOrIPad",  "unknown"};
  return QStringLiteral("RingDeviceKind.") + QLatin1String(kNames[static_cast<int>(kind)]);
}

QString RingThisDevice::shortName() const { return ringDeviceShortName(kind, modelName); }

RingThisDevice ringThisDevice(const std::optional<QString>& modelName) {
  return {ringDeviceKindFor(modelName, QString::fromUtf16(kThisComputerSystemName)),
          ringDeviceReportedName(modelName)};
}

QString _cleanName(const QString& text) {
  QString out;
  out.reserve(text.size());
  forEachCodePoint(text, [&](char32_t c, bool) {
    if (isLineSpace(c)) {
      out += QLatin1Char(' ');
    } else if (!isControl(c) && !isDirectionMark(c)) {
      appendCodePoint(out, c);
    }
  });
  return out.simplified();
}

QString shortRingDeviceId(const QString& deviceId) {
  return deviceId.size() > kShortIdLength ? deviceId.last(kShortIdLength) : deviceId;
}

QString ringDeviceDisplayName(const QString& fallback, const std::optional<QString>& name) {
  const QString cleaned = cleanedOrEmpty(name);
  return cleaned.isEmpty() ? fallback : cleaned;
}

QString ringDevicePickerLabel(const QString& deviceId, const QString& fallback, const std::optional<QString>& name) {
  return ringDeviceDisplayName(fallback, name) + QStringLiteral(" (\u2026") + shortRingDeviceId(deviceId) +
         QLatin1Char(')');
}

std::optional<QString> ringDeviceReportedName(const std::optional<QString>& modelName) {
  if (!modelName) return std::nullopt;
  const QString kept = withoutSerialNumbers(withoutFormatCharacters(_cleanName(*modelName)));
  const QString name = _cutAtWordBoundary(kept.simplified());
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> filterCaptureDeviceLabelTyping(const std::optional<QString>& text) {
  const std::optional<QString> kept = _dropFromLabel(text);
  if (!kept) return std::nullopt;
  return cutAtLabelLimit(*kept);
}

std::optional<QString> cleanCaptureDeviceLabel(const std::optional<QString>& text) {
  const std::optional<QString> kept = _dropFromLabel(text);
  if (!kept) return std::nullopt;
  const QString collapsed = kept->simplified();
  if (collapsed.size() <= kLabelLimit) return collapsed;
  return trimmedEnd(cutAtLabelLimit(collapsed));
}

QString captureDeviceLabelCompareKey(const QString& label) { return label.simplified().toLower(); }

RingDeviceKind ringDeviceKindFor(const std::optional<QString>& modelName, const QString& systemName) {
  const QString system = systemName.trimmed().toLower();
  if (system == QLatin1String("windows")) return RingDeviceKind::windowsComputer;
  if (system == QLatin1String("macos")) return RingDeviceKind::mac;
  if (system == QLatin1String("linux")) return RingDeviceKind::linuxComputer;
  if (system == QLatin1String("android")) return RingDeviceKind::androidPhone;
  if (system != QLatin1String("ios")) return RingDeviceKind::unknown;
  const QString model = modelName.value_or(QString()).toLower();
  if (model.contains(QLatin1String("ipad"))) return RingDeviceKind::iPad;
  if (model.contains(QLatin1String("iphone")) || model.contains(QLatin1String("ipod"))) return RingDeviceKind::iPhone;
  return RingDeviceKind::iPhoneOrIPad;
}

QString ringDeviceShortName(RingDeviceKind kind, const std::optional<QString>& modelName) {
  return ringDeviceReportedName(modelName).value_or(ringDeviceKindLabel(kind).toString());
}

QString signedInAsText(const std::optional<QString>& email) {
  const QString trimmed = email.value_or(QString()).trimmed();
  return QStringLiteral("Signed in as ") + (trimmed.isEmpty() ? QStringLiteral("this account") : trimmed);
}

QString clampRingDeviceName(const QString& text) {
  if (text.size() <= kNameLimit) return text;
  return trimmedEnd(text.first(pairSafeLimit(text, kNameLimit)));
}

std::optional<QString> ringDeviceNameFromInput(const QString& text) {
  const QString name = clampRingDeviceName(_cleanName(text));
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> defaultRingDeviceName(const QString& model, const QString& systemName) {
  if (std::optional<QString> name = ringDeviceNameFromInput(model)) return name;
  return ringDeviceNameFromInput(systemName);
}

QString ringDeviceTitle(const QString& model, const std::optional<QString>& name, const QString& systemName) {
  const QString cleaned = cleanedOrEmpty(name);
  if (!cleaned.isEmpty()) return cleaned;
  return model + QStringLiteral(" (") + systemName + QLatin1Char(')');
}

std::optional<QString> ringDeviceSubtitle(std::optional<RingAppKind> appKind, const QString& model,
                                          const std::optional<QString>& name, const QString& systemName) {
  const QString cleaned = cleanedOrEmpty(name);
  QStringList parts;
  if (!cleaned.isEmpty()) {
    if (!model.isEmpty() && model != cleaned) parts << model;
    if (!systemName.isEmpty() && systemName != model && systemName != cleaned) parts << systemName;
  }
  if (appKind) parts << ringAppKindLabel(*appKind).toString();
  if (parts.isEmpty()) return std::nullopt;
  return parts.join(QStringLiteral(" \u00b7 "));
}

}  // namespace pv
