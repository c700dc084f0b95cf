// What the POSIX and Windows output trees share; the platform halves are in
// output_tree_posix.cpp and output_tree_win.cpp.

#include "extract/output_tree.h"

#include "common/descriptor.h"
#include "common/system_error.h"
#include "zip_service/errors.h"
#include "zip_service/paths.h"

#include <QDir>

#include <cerrno>

namespace zip_service {

OutputFile::~OutputFile()
{
    if (descriptor_ >= 0)
        close_descriptor(descriptor_);
}

void OutputFile::close()
{
    const int descriptor = descriptor_;
    descriptor_ = -1;
    if (descriptor >= 0 && close_descriptor(descriptor) != 0)
        throw_file_system_error(errno, path_);
}

void OutputTree::refuse_archive_itself(const QString& path) const
{
    throw InvalidInputError(QStringLiteral("압축 파일 자신을 덮어쓰는 항목은 해제하지 않습니다:\n") +
                            QDir::toNativeSeparators(path));
}

void OutputTree::make_directory(const QStringList& components)
{
    enter(components, components.size());
}

void OutputTree::make_parents(const QStringList& components)
{
    if (!components.isEmpty())
        enter(components, components.size() - 1);
}

QString OutputTree::path_of(const QStringList& components, qsizetype count) const
{
    QString path = base_;
    for (qsizetype i = 0; i < count; ++i)
        path = join_path(path, components.at(i));
    return path;
}

QStringList OutputTree::components_of(const QString& destination) const
{
    if (destination.size() <= base_.size())
        return {};
    QString rest = destination.mid(base_.size());
#ifdef _WIN32
    rest.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace zip_service
