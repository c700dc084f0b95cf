#pragma once

#include <QString>

#include <stdexcept>

namespace zip_service {

// Every error the service raises carries the finished text that the user sees. The text is
// kept as it was made: a name in it keeps the bytes that are not UTF-8 (decode_path), which
// what()'s UTF-8 cannot hold.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()), message_(message) { }
    QString message() const { return message_; }

private:
    QString message_;
};

// A missing source or archive.
class NotFoundError : public Error {
public:
    using Error::Error;
};

// Unsupported formats, unsafe paths, refused entries, encrypted ZIP entries.
class InvalidInputError : public Error {
public:
    using Error::Error;
};

// A job asked to stop while it ran (a signal, the end of the session); it fails like any
// other job, removing its part file.
class StoppedError : public Error {
public:
    StoppedError() : Error(QStringLiteral("작업을 중단했습니다.")) { }
};

// Errors of the file system, with the system's own description.
class FileSystemError : public Error {
public:
    using Error::Error;
};

// Errors of the archive readers and writers, with the library's own text.
class ArchiveLibraryError : public Error {
public:
    using Error::Error;
};

}  // namespace zip_service
