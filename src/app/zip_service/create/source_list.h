#pragma once

// Everything one job stores, kept compact: the names in one byte arena and a small fixed
// record per entry, so that 100,000 entries cost a few megabytes. Names are the bytes the
// file system gave, which need not be UTF-8.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace zip_service {

class SourceList {
public:
    // A selected source, by its normalised path; returns its index.
    std::uint32_t add_root(const QString& path);

    // name: the entry name inside the archive, starting with the root's top-level name of
    // root_name_size bytes; what follows it and a "/" is the path below the root.
    void add(std::uint32_t root, QByteArrayView name, std::size_t root_name_size, bool directory);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    QByteArrayView name(std::size_t i) const;
    // The path below the selected source; empty for the source itself.
    QByteArrayView relative(std::size_t i) const;
    bool is_directory(std::size_t i) const { return entries_[i].directory; }
    const QString& root_path(std::size_t i) const { return roots_.at(entries_[i].root); }

    // The entry's path on disk for messages, undecodable bytes shown as replacement characters.
    QString shown_path(std::size_t i) const;

private:
    struct Entry {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t root;
        std::uint32_t root_name_size;
        bool directory;
    };

    QStringList roots_;
    std::vector<char> names_;
    std::vector<Entry> entries_;
};

// Whether the bytes are valid UTF-8 (ASCII included), and whether they are ASCII alone.
bool is_utf8(QByteArrayView bytes);
bool is_ascii(QByteArrayView bytes);

}  // namespace zip_service
