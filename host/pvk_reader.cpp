// One opening attempt of a legacy data file, apart from the application so
// that a crash on a malformed file takes only this process down. Reads the
// request from stdin, writes the answer to stdout, exits 0 when it answered.
#include <QByteArray>
#include <QFile>
#include <cstdio>

#include "import/legacy/pvk/pvk_opener.h"

int main() {
  // Request: at most the largest file the flow sends plus its secrets.
  constexpr qint64 kMaxRequest = 64LL * 1024 * 1024;
  try {
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly)) return 2;
    pv::SecretBytes request;
    {
      QByteArray raw = input.read(kMaxRequest + 1);
      if (raw.size() > kMaxRequest) return 2;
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
