// Payee names with accents and other non-ASCII letters, written as UTF-8 in the payee tests.
#pragma once

#include <QString>

namespace pv::testsupport {

inline QString u(const char* text) { return QString::fromUtf8(text); }

}  // namespace pv::testsupport
