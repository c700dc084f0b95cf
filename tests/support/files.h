#pragma once

// Files and trees on disk, shared by the test programs.

#include "zip_service/paths.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

// Writes data to path, creating its folder first.
inline void write_file(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(data), data.size());
}

// Bytes no compressor shrinks, the same for the same seed: files that keep a compressing
// job busy for a while.
inline QByteArray noise(int size, unsigned seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A file's bytes; "<missing>" when it cannot be read, which no test's content is, so that a
// missing file never passes for an empty one.
inline QByteArray read_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A file of size zero bytes that takes no room on disk (sparse), creating its folder first.
inline void write_sparse_file(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QVERIFY(file.resize(size));
}

// Sources that keep a compressing job busy for seconds on any number of cores, and take no
// room on disk: one sparse file of 16 GiB (a job inside one long file), or 1,000 sparse files
// of 32 MiB (a job going from entry to entry; a few files of noise were packed within the
// moment it took to see the part file on a machine of many cores).
inline void write_busy_source(const QString& folder, bool one_large_file)
{
    if (one_large_file) {
        write_sparse_file(folder + QStringLiteral("/zeros.bin"), qint64 {16} << 30);
        return;
    }
    for (int i = 0; i < 1000; ++i)
        write_sparse_file(folder + QStringLiteral("/%1.bin").arg(i), qint64 {32} << 20);
}

// Everything below root by relative path: folders as "name/" (empty value), links as
// "<link>" (never followed), files with their contents. Names keep their bytes (as
// zip_service::decode_path gives them), so two names that differ only in bytes that are not
// UTF-8 stay two keys.
inline QMap<QString, QByteArray> tree_of(const QString& root)
{
#ifdef _WIN32
    // Names are UTF-16 here. Qt lists and opens paths past 260 characters in the \\?\ form,
    // where the C runtime's folder listing under std::filesystem stops.
    QMap<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString relative = base.relativeFilePath(path);
        if (info.isSymLink() || info.isJunction()) {
            tree.insert(relative, "<link>");
        } else if (info.isDir()) {
            tree.insert(relative + QLatin1Char('/'), QByteArray());
        } else {
            QFile file(path);
            tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
    }
    return tree;
#else
    namespace fs = std::filesystem;
    QMap<QString, QByteArray> tree;
    const fs::path base = zip_service::to_fs_path(root);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(base, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        const QString relative = zip_service::from_fs_path(path.lexically_relative(base));
        const fs::file_status status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree.insert(relative, "<link>");
        } else if (fs::is_directory(status)) {
            tree.insert(relative + QLatin1Char('/'), QByteArray());
        } else {
            std::ifstream file(path, std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            tree.insert(relative, file.is_open() ? QByteArray::fromStdString(content) : QByteArray("<unreadable>"));
        }
    }
    return tree;
#endif
}

}  // namespace test_support
