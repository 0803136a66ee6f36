// Writes a generated plain document (the benchmarks' shape) for trying the
// program by hand: a tool run on demand, not a benchmark.
//
//   make_document --transactions N PATH
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <exception>

#include "bench/bench_services.h"
#include "bench/document_generator.h"

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList args = application.arguments();
  int transactions = 10'000;
  QString path;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == u"--transactions" && i + 1 < args.size()) {
      transactions = args[++i].toInt();
    } else {
      path = args[i];
    }
  }
  if (path.isEmpty() || transactions <= 0) {
    std::fprintf(stderr, "usage: make_document --transactions N PATH\n");
    return 2;
  }
  if (QFileInfo::exists(path)) {
    std::fprintf(stderr, "%s exists already\n", qPrintable(path));
    return 2;
  }
  try {
    pv::bench::BenchServices services;
    auto db = pv::bench::openBenchDocument(path, false, services);
    const pv::GeneratedDocument made = pv::generateDocument(*db, pv::DocumentShape{.transactions = transactions});
    db->close().waitForFinished();
    std::printf("%s: %lld transactions, %lld split lines\n", qPrintable(path), static_cast<long long>(made.transactions),
                static_cast<long long>(made.splits));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "could not write the document: %s\n", error.what());
    return 1;
  }
  return 0;
}
