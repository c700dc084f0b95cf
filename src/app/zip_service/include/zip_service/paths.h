#pragma once

#include <QByteArray>
#include <QString>

#include <filesystem>
#include <string>

namespace zip_service {

// A name's bytes as text and back, without loss. Names on Linux and macOS are bytes, and
// archives hold names in any encoding: UTF-8 is decoded, and every byte that is not part of
// valid UTF-8 becomes a lone surrogate U+DC80..U+DCFF (as Python's surrogateescape does),
// which encode_path turns back into that byte. So two names that differ in their bytes
// stay two names, and reach the file system as they were stored.
QString decode_path(QByteArrayView bytes);
QByteArray encode_path(const QString& path);

std::filesystem::path to_fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

// A leading "~" (alone or before a separator) becomes the user's home directory.
QString expand_user(const QString& path);

// Tilde expanded, made absolute against the working directory, links resolved as far
// as the path exists (the rest is kept, cleaned). A path through a link loop comes back
// cleaned but unresolved.
QString normalize_path(const QString& path);

// Equal as the platform takes paths: exact text, except without regard to case on Windows.
bool same_path(const QString& a, const QString& b);
// The text that same_path compares: equal keys for paths the platform takes for one path.
QString path_key(const QString& path);

// Without trailing separators, '/' or '\', but never down to nothing ("/" stays) nor,
// on Windows, past a drive's root ("C:\" stays).
QString without_trailing_separators(QString path);

// The last component ("" for a root). Trailing separators are ignored.
QString path_name(const QString& path);

// Joins a name onto a folder path with one separator.
QString join_path(const QString& folder, const QString& name);

}  // namespace zip_service
