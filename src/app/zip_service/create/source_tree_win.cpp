#include "create/source_tree.h"

#include "create/create_internal.h"
#include "zip_service/paths.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace zip_service {

namespace {

namespace fs = std::filesystem;

QString full_path(const SourceList& list, std::size_t i)
{
    const QByteArrayView relative = list.relative(i);
    return relative.isEmpty() ? list.root_path(i) : join_path(list.root_path(i), QString::fromUtf8(relative));
}

}  // namespace

// Names on Windows are UTF-16, so UTF-8 carries every one of them; paths are joined whole.
void walk_source_folder(const QString& folder, const QStringList& excluded_paths,
                        const std::function<void(QByteArrayView relative, bool directory)>& found)
{
    struct Pending {
        fs::path path;
        QString text;
        QByteArray relative;
    };
    std::vector<Pending> stack {{to_fs_path(folder), folder, QByteArray()}};
    std::vector<Pending> subfolders;
    std::vector<QByteArray> files;
    while (!stack.empty()) {
        const Pending current = std::move(stack.back());
        stack.pop_back();
        subfolders.clear();
        files.clear();
        std::error_code error;
        fs::directory_iterator it(current.path, error);
        for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
            std::error_code status_error;
            const fs::file_status status = it->symlink_status(status_error);
            if (status_error)
                continue;
            const bool is_folder = fs::is_directory(status);
            if (!is_folder && !fs::is_regular_file(status))
                continue;  // links and anything else
            const QString name = from_fs_path(it->path().filename());
            const QString text = join_path(current.text, name);
            const QByteArray relative =
                current.relative.isEmpty() ? name.toUtf8() : current.relative + '/' + name.toUtf8();
            if (is_folder)
                subfolders.push_back({it->path(), text, relative});
            else if (!_is_excluded(text, excluded_paths))
                files.push_back(relative);
        }
        for (const Pending& subfolder : subfolders)
            found(subfolder.relative, true);
        for (const QByteArray& file : files)
            found(file, false);
        for (auto child = subfolders.rbegin(); child != subfolders.rend(); ++child)
            stack.push_back(std::move(*child));
    }
}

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
