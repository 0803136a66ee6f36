#include "import/legacy/pvk/pvk_file.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/crypto/secret_bytes.h"

namespace pv {

namespace {

std::uint32_t u32At(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

PvkHash hashAt(const char* p) {
  PvkHash out;
  std::memcpy(out.data(), p, out.size());
  return out;
}

bool present(const PvkHash& field) {
  return pvkNonZero(QByteArrayView(reinterpret_cast<const char*>(field.data()), qsizetype(field.size())));
}

QByteArray unframe(QByteArrayView bytes) {
  const qsizetype length = bytes.size();
  const qsizetype rest = length % kPvkFrameSize;
  if (length < 2 * kPvkFrameSize || (rest >= 1 && rest <= kPvkFrameHeaderSize)) throw PvkException(PvkProblem::damaged);
  const qsizetype frames = (length + kPvkFrameSize - 1) / kPvkFrameSize;
  QByteArray out(length - kPvkFrameHeaderSize * frames, Qt::Uninitialized);
  const char* in = bytes.data();
  const std::uint32_t tag = u32At(in + 12);
  char* to = out.data();
  for (qsizetype i = 0; i < frames; ++i) {
    const char* frame = in + i * kPvkFrameSize;
    const qsizetype end = std::min<qsizetype>(length - i * kPvkFrameSize, kPvkFrameSize);
    if (std::memcmp(frame, kPvkMagic, sizeof kPvkMagic) != 0 || u32At(frame + 8) != static_cast<std::uint32_t>(i) ||
        u32At(frame + 12) != tag) {
      throw PvkException(PvkProblem::damaged);
    }
    std::memcpy(to, frame + kPvkFrameHeaderSize, static_cast<std::size_t>(end - kPvkFrameHeaderSize));
    to += end - kPvkFrameHeaderSize;
  }
  return out;
}

std::shared_ptr<const SecretBytes> secretText(std::optional<QStringView> text) {
  if (!text) return nullptr;
  auto held = std::make_shared<SecretBytes>(static_cast<std::size_t>(text->size()) * sizeof(char16_t));
  if (!held->empty()) std::memcpy(held->data(), text->utf16(), held->size());
  return held;
}

std::optional<QStringView> viewOf(const std::shared_ptr<const SecretBytes>& held) {
  if (!held) return std::nullopt;
  if (held->empty()) return QStringView();
  // An even-sized guarded block ends on a page boundary, so it is aligned for char16_t.
  return QStringView(reinterpret_cast<const char16_t*>(held->data()), qsizetype(held->size() / sizeof(char16_t)));
}

}  // namespace

const char* pvkProblemName(PvkProblem problem) {
  switch (problem) {
    case PvkProblem::notPvk: return "notPvk";
    case PvkProblem::damaged: return "damaged";
    case PvkProblem::unsupportedType: return "unsupportedType";
    case PvkProblem::needsPassword: return "needsPassword";
    case PvkProblem::needsHost: return "needsHost";
    case PvkProblem::wrongPassword: return "wrongPassword";
    case PvkProblem::wrongHost: return "wrongHost";
  }
  return "damaged";
}

const char* pvkProblemSentence(PvkProblem problem) {
  switch (problem) {
    case PvkProblem::notPvk: return "This is not an Pennyvane Brackel .pvk file.";
    case PvkProblem::damaged: return "The .pvk file is damaged or incomplete.";
    case PvkProblem::unsupportedType: return "This .pvk file is of a format that cannot be read.";
    case PvkProblem::needsPassword: return "The .pvk file is protected by a password.";
    case PvkProblem::needsHost: return "The .pvk file is tied to a computer name.";
    case PvkProblem::wrongPassword: return "That password does not open this .pvk file.";
    case PvkProblem::wrongHost: return "That computer name is not the one this .pvk file was saved on.";
  }
  return "";
}

PvkException::PvkException(PvkProblem problem)
    : Error(std::string("PvkException(") + pvkProblemName(problem) + "): " + pvkProblemSentence(problem)),
      problem_(problem) {}

bool pvkNonZero(QByteArrayView bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char b) { return b != 0; });
}

bool PvkHeader::hasPayloadHash() const { return present(payloadHash); }
bool PvkHeader::hasPasswordHash() const { return present(passwordHash); }
bool PvkHeader::hasHostHash() const { return present(hostHash); }

QString PvkHeader::toString() const {
  return QStringLiteral("PvkHeader(type %1, flags 0x%2, saves %3, %4 -> %5 bytes)")
      .arg(type())
      .arg(typeAndFlags, 0, 16)
      .arg(saveCount)
      .arg(payloadLength)
      .arg(plainLength);
}

PvkSecrets::PvkSecrets(std::optional<QStringView> password, std::optional<QStringView> computerName)
    : password_(secretText(password)), computerName_(secretText(computerName)) {}

std::optional<QStringView> PvkSecrets::password() const { return viewOf(password_); }
std::optional<QStringView> PvkSecrets::computerName() const { return viewOf(computerName_); }

bool looksLikePvk(QByteArrayView bytes) {
  return bytes.size() >= kPvkFrameHeaderSize && std::memcmp(bytes.data(), kPvkMagic, sizeof kPvkMagic) == 0;
}

PvkFile parsePvk(QByteArrayView bytes) {
  if (!looksLikePvk(bytes)) throw PvkException(PvkProblem::notPvk);
  const QByteArray content = unframe(bytes);
  if (content.size() < kPvkHeaderSize) throw PvkException(PvkProblem::damaged);
  const char* h = content.constData();
  if (u32At(h) != static_cast<std::uint32_t>(kPvkHeaderSize)) throw PvkException(PvkProblem::damaged);
  PvkHeader header;
  header.payloadLength = u32At(h + 4);
  header.typeAndFlags = u32At(h + 8);
  header.plainLength = u32At(h + 12);
  if (header.type() != 2) throw PvkException(PvkProblem::unsupportedType);
  if (std::uint64_t{kPvkHeaderSize} + header.payloadLength > static_cast<std::uint64_t>(content.size())) {
    throw PvkException(PvkProblem::damaged);
  }
  if (header.plainLength > 1032ull * header.payloadLength + 1024ull || header.plainLength > kPvkMaxPlainLength) {
    throw PvkException(PvkProblem::damaged);
  }
  header.saveCount = u32At(h + 24);
  header.seed = hashAt(h + 32);
  header.plainHash = hashAt(h + 64);
  header.payloadHash = hashAt(h + 96);
  header.salt = hashAt(h + 864);
  header.passwordHash = hashAt(h + 896);
  header.hostHash = hashAt(h + 928);
  return PvkFile{header, content.mid(kPvkHeaderSize, header.payloadLength)};
}

}  // namespace pv
