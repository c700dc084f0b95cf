#include "create/source_tree.h"

#include "common/platform.h"
#include "create/create_internal.h"
#include "zip_service/paths.h"

#include <utility>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zip_service {

namespace {

QString full_path(const SourceList& list, std::size_t i)
{
    const QByteArrayView relative = list.relative(i);
    return relative.isEmpty() ? list.root_path(i) : join_path(list.root_path(i), QString::fromUtf8(relative));
}

}  // namespace

// Names on Windows are UTF-16, so UTF-8 carries every one of them; paths are joined whole and
// listed through FindFirstFileExW, which takes the \\?\ form of a long path (the C runtime's
// folder listing stops at 260 characters).
void walk_source_folder(const QString& folder, const QStringList& excluded_paths,
                        const std::function<void(QByteArrayView relative, bool directory)>& found)
{
    struct Pending {
        QString text;
        QByteArray relative;
    };
    std::vector<Pending> stack {{folder, QByteArray()}};
    std::vector<Pending> subfolders;
    std::vector<QByteArray> files;
    while (!stack.empty()) {
        const Pending current = std::move(stack.back());
        stack.pop_back();
        subfolders.clear();
        files.clear();
        WIN32_FIND_DATAW entry {};
        const HANDLE search =
            ::FindFirstFileExW(windows_path(join_path(current.text, QStringLiteral("*"))).c_str(), FindExInfoBasic,
                               &entry, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
        // A folder that cannot be listed is stored empty.
        for (bool more = search != INVALID_HANDLE_VALUE; more; more = ::FindNextFileW(search, &entry)) {
            const QString name = QString::fromWCharArray(entry.cFileName);
            if (name == QLatin1String(".") || name == QLatin1String(".."))
                continue;
            // Links and junctions are left out, and so is anything else that is not plain.
            if (entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
                continue;
            const bool is_folder = entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
            const QString text = join_path(current.text, name);
            const QByteArray relative =
                current.relative.isEmpty() ? name.toUtf8() : current.relative + '/' + name.toUtf8();
            if (is_folder)
                subfolders.push_back({text, relative});
            else if (!_is_excluded(text, excluded_paths))
                files.push_back(relative);
        }
        if (search != INVALID_HANDLE_VALUE)
            ::FindClose(search);
        for (const Pending& subfolder : subfolders)
            found(subfolder.relative, true);
        for (const QByteArray& file : files)
            found(file, false);
        for (auto child = subfolders.rbegin(); child != subfolders.rend(); ++child)
            stack.push_back(std::move(*child));
    }
}

// Paths are opened whole: no folder stays open.
struct SourceOpener::Folder { };

SourceOpener::SourceOpener(const SourceList& list) : list_(list) { }

SourceOpener::~SourceOpener() = default;

FileStatus SourceOpener::status(std::size_t i)
{
    return link_status(full_path(list_, i));
}

std::unique_ptr<SourceFile> SourceOpener::open(std::size_t i)
{
    return std::make_unique<SourceFile>(full_path(list_, i));
}

}  // namespace zip_service
