// One opening attempt of a legacy data file, apart from the application so
// that a crash on a malformed file takes only this process down. Reads the
// request from stdin, writes the answer to stdout, exits 0 when it answered.
#include <QByteArray>
#include <QFile>
#include <cstdio>
#include <sys/resource.h>

#include "import/legacy/pvk/pvk_opener.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PV_READER_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PV_READER_SANITIZED 1
#endif

namespace {

// Four times what the largest real file needs: a hostile one that would
// take more fails to allocate, and is answered as damaged. The sanitizers
// reserve terabytes of address space of their own: not there.
void limitAddressSpace() {
#ifndef PV_READER_SANITIZED
  constexpr rlim_t kLimit = rlim_t{4} * 1024 * 1024 * 1024;
  const rlimit limit{kLimit, kLimit};
  (void)setrlimit(RLIMIT_AS, &limit);
#endif
}

}  // namespace

int main() {
  limitAddressSpace();
  // Request: at most the largest file the flow sends plus its secrets.
  constexpr qint64 kMaxRequest = 64LL * 1024 * 1024;
  try {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return 2;
    pv::SecretBytes request;
    {
      // A pipe gives what it holds at each read: read until its end.
      QByteArray raw;
      for (;;) {
        const QByteArray chunk = input.read(kMaxRequest + 1 - raw.size());
        if (chunk.isEmpty()) break;
        raw += chunk;
        if (raw.size() > kMaxRequest) return 2;
      }
      request = pv::SecretBytes::copyOf(raw);
      raw.fill('\0');
    }
    const pv::PvkRequest decoded = pv::decodePvkRequest(request.view());
    const QByteArray answer =
        pv::encodePvkAnswer(pv::openPvkNow(decoded.bytes, decoded.secrets, decoded.keyPrefix));
    QFile output;
    if (!output.open(stdout, QIODevice::WriteOnly)) return 2;
    if (output.write(answer) != answer.size() || !output.flush()) return 2;
    return 0;
  } catch (...) {
    return 2;
  }
}
