/*
 * Turns a request to unpack an archive into a JobPlan. Both questions, which archive and which
 * folder, are settled through Dialogs before the plan exists, so its task needs no window and can
 * run on the worker thread. An empty path at either step ends in no plan.
 */
#include "commands/extract_command.h"

#include "dialogs/dialogs.h"

#include "zip_service/errors.h"
#include "zip_service/extract.h"
#include "zip_service/formats.h"
#include "zip_service/names.h"
#include "zip_service/paths.h"
#include "process_stop/stop_request.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The archive named on the command line, resolved; empty (after a warning) when it is no file.
QString resolve_given_archive(const QString& archive_path, Dialogs& dialogs, QWidget* parent)
{
    QString resolved;
    try {
        // normalize_path can throw; the fallback still yields an absolute path, so the warning
        // below can name the full location.
        resolved = zip_service::normalize_path(archive_path);
    } catch (const zip_service::Error&) {
        resolved = QFileInfo(zip_service::expand_user(archive_path)).absoluteFilePath();
    }
    // isFile is false for a folder as well as for a missing path, so both get this warning.
    if (!QFileInfo(resolved).isFile()) {
        dialogs.warning(parent, QStringLiteral("파일 없음"),
                        QStringLiteral("압축 파일을 찾을 수 없습니다.\n") + QDir::toNativeSeparators(resolved));
        return QString();
    }
    return resolved;
}

}  // namespace

QString extract_filter()
{
    using zip_service::Container;
    using zip_service::extension_patterns;
    return QStringLiteral("지원 압축 파일 (%1);;ZIP 및 JAR (%2);;TAR 계열 (%3)")
        .arg(extension_patterns(), extension_patterns(Container::Zip), extension_patterns(Container::Tar));
}

QString suggested_extract_name(const QString& archive_path)
{
    return zip_service::path_name(zip_service::output_directory_beside(archive_path));
}

std::optional<JobPlan> plan_extract(const QString& archive_path, Dialogs& dialogs, QWidget* parent)
{
    const QString archive = archive_path.isEmpty()
        ? dialogs.get_open_file_name(parent, QStringLiteral("압축 해제할 파일 선택"),
                                     QDir::homePath() + QStringLiteral("/Downloads"), extract_filter())
        : resolve_given_archive(archive_path, dialogs, parent);
    // Empty means a cancelled dialog or an archive already warned about, so nothing more is shown.
    if (archive.isEmpty())
        return std::nullopt;

    const QString suggested = suggested_extract_name(archive);
    const QString chosen = dialogs.get_existing_directory(parent, QStringLiteral("압축 해제 위치 선택"),
                                                          QFileInfo(archive).absolutePath());
    if (chosen.isEmpty())
        return std::nullopt;
    // The suggested name was derived beside the archive; the chosen folder may be another one, so
    // uniqueness is settled again there.
    const QString output = zip_service::unique_output_directory(zip_service::join_path(chosen, suggested));

    // Both paths are captured by value because the task runs after this function has returned.
    return JobPlan {
        [archive, output](const zip_service::ProgressCallback& progress) {
            zip_service::extract_archive(archive, output, progress, process_stop::stop_requested);
            return QDir::toNativeSeparators(output);
        },
        QStringLiteral("압축 해제 진행 중..."),
        QStringLiteral("압축 해제 완료"),
        QStringLiteral("압축 파일을 안전하게 해제했습니다."),
    };
}
