// The exceptions that every call to the outside world throws for its
// failures, one type per failure family, so that classifyFault can tell them
// apart and retry knows what is worth trying again. The HTTP, cloud, bank
// feed and file layers map their own failures onto these:
//   host lookup, network unreachable, reset or closed socket  SocketException
//   TLS handshake or certificate refusal                      HandshakeException
//   connection refused, proxy or tunnel refusal               ConnectionException
//   malformed response, redirect loop, other client failures  ClientException
//   a response whose status lies outside 200 to 399           HttpStatusException
//   an awaited operation that ran out of time                 TimeoutException
//   a file that cannot be read, written, moved or removed     FileSystemException
//   a path that the process may not access                    PathAccessException
// Texts name what failed, never a secret (no tokens, no keys, no bodies).
#pragma once

#include <QString>
#include <string>

#include "core/error.h"

namespace pv {

class TimeoutException : public Error {
 public:
  using Error::Error;
};

class SocketException : public Error {
 public:
  using Error::Error;
};

class HandshakeException : public Error {
 public:
  using Error::Error;
};

class ConnectionException : public Error {
 public:
  using Error::Error;
};

class ClientException : public Error {
 public:
  using Error::Error;
};

// Its text is "HTTP " followed by the status code.
class HttpStatusException : public Error {
 public:
  explicit HttpStatusException(int statusCode)
      : Error("HTTP " + std::to_string(statusCode)), statusCode_(statusCode) {}
  [[nodiscard]] int statusCode() const noexcept { return statusCode_; }

 private:
  int statusCode_;
};

// The text is the reason, then the path in parentheses when one is given.
class FileSystemException : public Error {
 public:
  explicit FileSystemException(const std::string& reason, const QString& path = {})
      : Error(path.isEmpty() ? reason : reason + " (" + path.toStdString() + ")"), path_(path) {}
  [[nodiscard]] const QString& path() const noexcept { return path_; }

 private:
  QString path_;
};

class PathAccessException : public FileSystemException {
 public:
  using FileSystemException::FileSystemException;
};

// Mixed into the failure of a write that found the disk full, whichever
// layer raised it, so that classifyFault tells it apart.
class DiskFullFailure {
 public:
  virtual ~DiskFullFailure() = default;

 protected:
  DiskFullFailure() = default;
  DiskFullFailure(const DiskFullFailure&) = default;
  DiskFullFailure& operator=(const DiskFullFailure&) = default;
};

// A file operation that failed for want of room on the disk.
class DiskFullFileSystemException : public FileSystemException, public DiskFullFailure {
 public:
  using FileSystemException::FileSystemException;
};


}  // namespace pv
