// The legacy data file's container and decryption.
// Input layout: byte 0 chooses the mode by its low bit.
//   0: the rest is a file. parsePvk, then openPvk with no secrets and with a
//      password and a computer name, give a PvkException or, for openPvk,
//      exactly plainLength bytes; nothing else.
//   1: bytes 1 and 2 are a capacity (little endian, at most 4096), the rest
//      a zlib stream for the inflater, which gives a PvkException or at most
//      that many bytes.
// The seeds are written with the key prefix 417 and the secrets below, so
// that mutations reach the decryption and the inflater.
#include <QByteArray>
#include <QString>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "import/legacy/pvk/pvk_decryption.h"
#include "import/legacy/pvk/pvk_file.h"

namespace {

constexpr char16_t kPrefix[] = u"417";

void openWith(const QByteArray& bytes, const pv::PvkSecrets& secrets, const pv::PvkHeader& header) {
  try {
    const pv::PvkOpened opened = pv::openPvk(bytes, secrets, QStringView(kPrefix));
    pv::fuzz::check(opened.store.size() == static_cast<qsizetype>(header.plainLength),
                    "openPvk gave other than plainLength bytes");
  } catch (const pv::PvkException& e) {
    pv::fuzz::check(e.problem() != pv::PvkProblem::notPvk, "a parsed file became notPvk");
  }
}

void fileMode(const QByteArray& bytes) {
  pv::PvkFile file;
  try {
    file = pv::parsePvk(bytes);
  } catch (const pv::PvkException& e) {
    pv::fuzz::check(pv::looksLikePvk(bytes) || e.problem() == pv::PvkProblem::notPvk,
                    "a file without the magic failed with another problem");
    return;
  }
  pv::fuzz::check(pv::looksLikePvk(bytes), "a file without the magic parsed");
  pv::fuzz::check(file.payload.size() == static_cast<qsizetype>(file.header.payloadLength),
                  "the payload is not payloadLength bytes");
  pv::fuzz::check(file.header.plainLength <= pv::kPvkMaxPlainLength, "plainLength past the cap");
  openWith(bytes, pv::PvkSecrets(), file.header);
  openWith(bytes, pv::PvkSecrets(QStringView(u"pw"), QStringView(u"HOST")), file.header);
}

void inflateMode(const QByteArray& bytes) {
  if (bytes.size() < 2) return;
  const auto capacity =
      static_cast<std::uint32_t>((static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8)) %
                                 4097);
  try {
    const QByteArray out = pv::inflatePvkStore(QByteArrayView(bytes).sliced(2), capacity);
    pv::fuzz::check(out.size() <= static_cast<qsizetype>(capacity), "the inflater wrote past its capacity");
  } catch (const pv::PvkException& e) {
    pv::fuzz::check(e.problem() == pv::PvkProblem::damaged, "the inflater failed with another problem");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  pv::fuzz::guarded([&] {
    if ((data[0] & 1) == 0) {
      fileMode(rest);
    } else {
      inflateMode(rest);
    }
  });
  return 0;
}
