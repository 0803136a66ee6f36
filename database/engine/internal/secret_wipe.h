// Zeroing of buffers that held a secret, before they are freed. A buffer
// shared with another holder is left alone: the last holder wipes it.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace pv::internal {

void wipe(QByteArray& bytes) noexcept;
void wipe(QString& text) noexcept;
void wipe(std::string& text) noexcept;

}  // namespace pv::internal
