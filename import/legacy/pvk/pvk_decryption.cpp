#include "import/legacy/pvk/pvk_decryption.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "import/legacy/windows_1252.h"

#ifndef PV_LEGACY_KEY_PREFIX
#define PV_LEGACY_KEY_PREFIX ""
#endif

namespace pv {

namespace {

constexpr char16_t kLegacyKeyPrefix[] = u"" PV_LEGACY_KEY_PREFIX;

QByteArrayView viewOf(const PvkHash& hash) {
  return {reinterpret_cast<const char*>(hash.data()), qsizetype(hash.size())};
}

bool sameHash(const PvkHash& computed, const PvkHash& stored) {
  return CRYPTO_memcmp(computed.data(), stored.data(), computed.size()) == 0;
}

void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

void wipe(QString& text) {
  if (!text.isEmpty()) OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.size()) * sizeof(char16_t));
}

// SHA-256 of a 32-byte field followed by bytes.
PvkHash saltedHash(const PvkHash& salt, const SecretBytes& bytes) {
  PvkHash out{};
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), salt.data(), salt.size()) != 1 ||
      (!bytes.empty() && EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1) {
    throw std::bad_alloc();
  }
  return out;
}

PvkHash secretHash(const PvkHash& salt, QStringView text) { return saltedHash(salt, utf16LeOfAnsi(text)); }

bool isZlibHeader(unsigned char cmf, unsigned char flg) {
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
}

// Whether `key` may open the file, tested on its last block alone: a deflated
// payload, reversed, starts with a zlib header. A plain one has no such test.
bool mayOpen(const PvkFile& file, const SecretBytes& key) {
  const qsizetype n = file.payload.size();
  if (file.header.payloadLength >= file.header.plainLength || n < 2) return true;
  const qsizetype start = (n - 2) / 16 * 16;
  QByteArray tail = aesCtrBrackelFrom(key, file.header.seed, file.payload.sliced(start), start / 16);
  const bool header = isZlibHeader(static_cast<unsigned char>(tail[tail.size() - 1]),
                                   static_cast<unsigned char>(tail[tail.size() - 2]));
  wipe(tail);
  return header;
}

// The decrypted, reversed payload when it passes the plain hash.
std::optional<QByteArray> decryptOnce(const PvkFile& file, std::optional<QStringView> host,
                                      std::optional<QStringView> passwordPart, QStringView keyPrefix) {
  const SecretBytes keyString = pvkKeyString(file.header, host, passwordPart, keyPrefix);
  const SecretBytes key = derivePvkKey(file.header.seed, textOf(keyString));
  if (!mayOpen(file, key)) return std::nullopt;
  QByteArray plain = aesCtrBrackel(key, file.header.seed, file.payload);
  std::reverse(plain.begin(), plain.end());
  if (!sameHash(sha256Of(plain), file.header.plainHash)) return std::nullopt;
  return plain;
}

}  // namespace

QStringView legacyKeyPrefix() { return QStringView(kLegacyKeyPrefix); }

QStringView textOf(const SecretBytes& text) {
  if (text.empty()) return {};
  return {reinterpret_cast<const char16_t*>(text.data()), qsizetype(text.size() / sizeof(char16_t))};
}

SecretBytes utf16LeOfAnsi(QStringView text) {
  QByteArray ansi = encodeWindows1252(text);
  QString back = decodeWindows1252(ansi);
  SecretBytes out(static_cast<std::size_t>(back.size()) * 2);
  for (qsizetype i = 0; i < back.size(); ++i) {
    const char16_t unit = back[i].unicode();
    out.data()[2 * i] = static_cast<unsigned char>(unit & 0xFF);
    out.data()[2 * i + 1] = static_cast<unsigned char>(unit >> 8);
  }
  wipe(ansi);
  wipe(back);
  return out;
}

SecretBytes passwordHex(QStringView password) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  QByteArray ansi = encodeWindows1252(password);
  SecretBytes out(static_cast<std::size_t>(ansi.size()) * 2 * sizeof(char16_t));
  auto* units = reinterpret_cast<char16_t*>(out.data());
  for (qsizetype i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    units[2 * i] = kDigits[byte >> 4];
    units[2 * i + 1] = kDigits[byte & 0x0F];
  }
  wipe(ansi);
  return out;
}

SecretBytes pvkKeyString(const PvkHeader& header, std::optional<QStringView> computerName,
                         std::optional<QStringView> passwordPart, QStringView keyPrefix) {
  const QStringView password = header.passwordBit() && passwordPart ? *passwordPart : QStringView();
  const QStringView host = header.hostBit() && computerName ? *computerName : QStringView();
  SecretBytes out(static_cast<std::size_t>(keyPrefix.size() + password.size() + 2 + host.size()) * sizeof(char16_t));
  auto* to = reinterpret_cast<char16_t*>(out.data());
  to = std::copy(keyPrefix.utf16(), keyPrefix.utf16() + keyPrefix.size(), to);
  to = std::copy(password.utf16(), password.utf16() + password.size(), to);
  *to++ = u'\t';
  *to++ = u'\t';
  std::copy(host.utf16(), host.utf16() + host.size(), to);
  return out;
}

SecretBytes derivePvkKey(const PvkHash& seed, QStringView keyString) {
  const PvkHash digest = saltedHash(seed, utf16LeOfAnsi(keyString));
  return SecretBytes::copyOf(viewOf(digest));
}

QByteArray aesCtrBrackel(const SecretBytes& key, const PvkHash& seed, QByteArrayView data) {
  return aesCtrBrackelFrom(key, seed, data, 0);
}

QByteArray aesCtrBrackelFrom(const SecretBytes& key, const PvkHash& seed, QByteArrayView data, qsizetype firstBlock) {
  if (key.size() != 32) throw ArgumentError("key", "must be exactly 32 bytes");
  QByteArray out(data.size(), Qt::Uninitialized);
  if (data.isEmpty()) return out;
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    throw std::bad_alloc();
  }
  // Counter blocks in batches, each encrypted on its own in ECB mode: EVP's
  // CTR mode would count big-endian across all 16 bytes.
  constexpr qsizetype kBatch = 256;
  std::vector<unsigned char> counters(kBatch * 16);
  std::vector<unsigned char> stream(kBatch * 16);
  std::uint32_t counter = std::uint32_t{seed[0]} | (std::uint32_t{seed[1]} << 8) | (std::uint32_t{seed[2]} << 16) |
                          (std::uint32_t{seed[3]} << 24);
  counter += static_cast<std::uint32_t>(firstBlock);  // wraps as the stream's counter does
  const qsizetype blocks = (data.size() + 15) / 16;
  for (qsizetype first = 0; first < blocks; first += kBatch) {
    const qsizetype count = std::min(kBatch, blocks - first);
    for (qsizetype b = 0; b < count; ++b) {
      unsigned char* block = counters.data() + 16 * b;
      block[0] = static_cast<unsigned char>(counter);
      block[1] = static_cast<unsigned char>(counter >> 8);
      block[2] = static_cast<unsigned char>(counter >> 16);
      block[3] = static_cast<unsigned char>(counter >> 24);
      std::memcpy(block + 4, seed.data() + 4, 12);
      ++counter;  // wraps at 2^32; bytes 4 to 15 never change
    }
    int written = 0;
    if (EVP_EncryptUpdate(ctx.get(), stream.data(), &written, counters.data(), static_cast<int>(count * 16)) != 1 ||
        written != count * 16) {
      throw std::bad_alloc();
    }
    const qsizetype start = first * 16;
    const qsizetype end = std::min(data.size(), start + count * 16);
    for (qsizetype i = start; i < end; ++i) {
      out[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ stream[static_cast<std::size_t>(i - start)]);
    }
  }
  OPENSSL_cleanse(stream.data(), stream.size());
  return out;
}

PvkHash sha256Of(QByteArrayView bytes) {
  PvkHash out{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), static_cast<std::size_t>(bytes.size()), out.data(), &length, EVP_sha256(), nullptr) !=
      1) {
    throw std::bad_alloc();
  }
  return out;
}

std::optional<bool> passwordMatches(const PvkHeader& header, QStringView password) {
  if (!header.hasPasswordHash()) return std::nullopt;
  const SecretBytes hex = passwordHex(password);
  if (sameHash(secretHash(header.salt, textOf(hex)), header.passwordHash)) return true;
  return sameHash(secretHash(header.salt, password), header.passwordHash);
}

std::optional<QString> hostMatches(const PvkHeader& header, QStringView computerName) {
  if (!header.hasHostHash()) return computerName.toString();
  std::vector<QString> forms;
  const auto add = [&forms](QString form) {
    if (std::find(forms.begin(), forms.end(), form) == forms.end()) forms.push_back(std::move(form));
  };
  std::vector<QStringView> candidates{computerName};
  if (computerName.size() > 15 && computerName.left(15) != computerName) candidates.push_back(computerName.left(15));
  for (const QStringView candidate : candidates) {
    add(candidate.toString());
    add(candidate.toString().toUpper());
    add(candidate.toString().toLower());
  }
  for (const QString& form : forms) {
    if (sameHash(secretHash(header.salt, form), header.hostHash)) return form;
  }
  return std::nullopt;
}

QByteArray inflatePvkStore(QByteArrayView bytes, std::uint32_t capacity) {
  if (bytes.size() < 2 || !isZlibHeader(static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]))) {
    throw PvkException(PvkProblem::damaged);
  }
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) throw std::bad_alloc();
  const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
  // The one output buffer; zlib never writes past avail_out.
  QByteArray out(static_cast<qsizetype>(capacity), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + 2));
  z.avail_in = static_cast<uInt>(bytes.size() - 2);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(capacity);
  int ret = inflate(&z, Z_FINISH);
  if (ret != Z_STREAM_END && z.avail_out == 0) {
    // Full: the stream may still end without another byte; one more byte is past the cap.
    unsigned char spare = 0;
    z.next_out = &spare;
    z.avail_out = 1;
    ret = inflate(&z, Z_FINISH);
    if (z.avail_out == 0) throw PvkException(PvkProblem::damaged);
  }
  if (ret != Z_STREAM_END) throw PvkException(PvkProblem::damaged);
  out.truncate(static_cast<qsizetype>(z.total_out));
  return out;
}

PvkOpened openPvk(QByteArrayView fileBytes, const PvkSecrets& secrets, QStringView keyPrefix) {
  const PvkFile file = parsePvk(fileBytes);
  const PvkHeader& header = file.header;
  if (header.hasPayloadHash() && !sameHash(sha256Of(file.payload), header.payloadHash)) {
    throw PvkException(PvkProblem::damaged);
  }
  const std::optional<QStringView> password = secrets.password();
  if (header.passwordBit()) {
    if (!password || password->isEmpty()) throw PvkException(PvkProblem::needsPassword);
    if (passwordMatches(header, *password) == false) throw PvkException(PvkProblem::wrongPassword);
  }
  std::optional<QString> host;
  if (header.hostBit()) {
    const std::optional<QStringView> name = secrets.computerName();
    if (!name || name->isEmpty()) throw PvkException(PvkProblem::needsHost);
    host = hostMatches(header, *name);
    if (!host) throw PvkException(PvkProblem::wrongHost);
  }
  const std::optional<QStringView> hostView = host ? std::optional<QStringView>(*host) : std::nullopt;
  const auto decrypt = [&](QStringView prefix) -> std::optional<QByteArray> {
    if (!header.passwordBit()) return decryptOnce(file, hostView, std::nullopt, prefix);
    const SecretBytes hex = passwordHex(*password);
    std::optional<QByteArray> opened = decryptOnce(file, hostView, textOf(hex), prefix);
    if (!opened) opened = decryptOnce(file, hostView, *password, prefix);
    return opened;
  };
  // The prefix given first; then, for a deflated payload whose last block
  // rules a wrong one out at the cost of a hash and one block, every other.
  QString opener = keyPrefix.toString();
  std::optional<QByteArray> plain = keyPrefix.isEmpty() ? std::nullopt : decrypt(keyPrefix);
  if (!plain && header.payloadLength < header.plainLength) {
    for (int candidate = 0; candidate < kLegacyKeyPrefixes && !plain; ++candidate) {
      const QString prefix = QStringLiteral("%1").arg(candidate, 3, 10, QLatin1Char('0'));
      if (prefix == keyPrefix) continue;
      plain = decrypt(prefix);
      if (plain) opener = prefix;
    }
  }
  if (host) wipe(*host);
  if (!plain) {
    if (header.passwordBit() && !header.hasPasswordHash()) {
      throw PvkException(header.hasPayloadHash() ? PvkProblem::wrongPassword : PvkProblem::damaged);
    }
    if (header.hostBit()) throw PvkException(header.hasHostHash() ? PvkProblem::damaged : PvkProblem::wrongHost);
    throw PvkException(PvkProblem::damaged);
  }
  QByteArray store = header.payloadLength < header.plainLength ? inflatePvkStore(*plain, header.plainLength)
                                                               : std::move(*plain);
  if (store.size() != static_cast<qsizetype>(header.plainLength)) throw PvkException(PvkProblem::damaged);
  return PvkOpened{std::move(store), std::move(opener)};
}

}  // namespace pv
