// pv_fake_cloud: the loopback fakes of the cloud services for manual runs
// (scripts/run.sh --fake-cloud), never part of App. Serves on 127.0.0.1
// until it is ended (a signal ends it; all state is in memory).
//
//   pv_fake_cloud [--port N] [--seed-account EMAIL]...
//
// The API key it asks for is PV_CLOUD_API_KEY's (read from the environment,
// so that no command line shows it), else "fake-api-key".
// A seeded account gets a fresh random password, printed once here.
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include "cloud/testing/fake_identity_service.h"

namespace {

QString freshPassword() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString password;
  for (int i = 0; i < 16; ++i) {
    password += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(static_cast<int>(sizeof alphabet) - 1)]);
  }
  return password;
}

int usage() {
  std::fprintf(stderr, "usage: pv_fake_cloud [--port N] [--seed-account EMAIL]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  int port = 9099;
  std::string apiKey = qEnvironmentVariable("PV_CLOUD_API_KEY", QStringLiteral("fake-api-key")).toStdString();
  QStringList seeded;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (i + 1 >= arguments.size()) return usage();
    const QString value = arguments[++i];
    if (argument == QStringLiteral("--port")) {
      bool ok = false;
      port = value.toInt(&ok);
      if (!ok || port < 0 || port > 65535) return usage();
    } else if (argument == QStringLiteral("--seed-account")) {
      seeded << value;
    } else {
      return usage();
    }
  }
  try {
    pv::testing::FakeIdentityService identity(apiKey, port);
    for (const QString& email : seeded) {
      const QString password = freshPassword();
      identity.addAccount(email.toStdString(), password.toStdString(), /*emailVerified=*/true);
      std::printf("pv_fake_cloud: account %s, password %s\n", qPrintable(email), qPrintable(password));
    }
    std::printf("pv_fake_cloud: identity service on %s\n", qPrintable(identity.origin()));
    std::fflush(stdout);
    return QCoreApplication::exec();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pv_fake_cloud: %s\n", error.what());
    return 1;
  }
}
