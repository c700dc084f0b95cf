/*
 * Takes the window's extract action from an archive path, given or asked for, to a started task. A
 * given path is resolved and must be a file, whereas a path from the open dialog is used as it
 * comes. The folder name is derived from the archive, then made unique once beside the archive and
 * once more in the folder the user picks. The task gets both paths by value and returns the output
 * folder for display.
 */
#include "extract_command.h"

#include "dialogs.h"
#include "main_window.h"

#include "zip_service/errors.h"
#include "zip_service/extract.h"
#include "zip_service/names.h"
#include "zip_service/paths.h"

#include <QDir>
#include <QFileInfo>

QString suggested_extract_name(const QString& archive_path)
{
    const QString folder = QFileInfo(archive_path).absolutePath();
    // For docs.zip with a folder docs already beside it, this finds docs_2, and only that last
    // component is returned.
    const QString beside = zip_service::unique_output_directory(
        zip_service::join_path(folder, zip_service::default_extract_folder_name(archive_path)));
    return zip_service::path_name(beside);
}

void MainWindow::extract_archive(const QString& archive_path)
{
    QString archive;
    if (archive_path.isEmpty()) {
        archive = _dialogs->get_open_file_name(this, QStringLiteral("압축 해제할 파일 선택"),
                                               QDir::homePath() + QStringLiteral("/Downloads"),
                                               QString::fromUtf8(EXTRACT_FILTER));
        if (archive.isEmpty())
            return;
    } else {
        QString resolved;
        try {
            resolved = zip_service::normalize_path(archive_path);
        } catch (const zip_service::Error&) {
            // The fallback keeps an absolute path to test and to show in the warning when
            // normalizing throws.
            resolved = QFileInfo(zip_service::expand_user(archive_path)).absoluteFilePath();
        }
        // A folder fails this test just as a missing path does.
        if (!QFileInfo(resolved).isFile()) {
            _dialogs->warning(this, QStringLiteral("파일 없음"),
                              QStringLiteral("압축 파일을 찾을 수 없습니다.\n") + QDir::toNativeSeparators(resolved));
            return;
        }
        archive = resolved;
    }

    const QString suggested = suggested_extract_name(archive);
    const QString chosen = _dialogs->get_existing_directory(this, QStringLiteral("압축 해제 위치 선택"),
                                                            QFileInfo(archive).absolutePath());
    if (chosen.isEmpty())
        return;
    // Checked again because the chosen folder can differ from the archive's: a name free there may
    // be taken here.
    const QString output = zip_service::unique_output_directory(zip_service::join_path(chosen, suggested));

    start_task(
        [archive, output](const zip_service::ProgressCallback& progress) {
            // The output path was fixed before the task began, so the text returned below names
            // the folder passed here.
            zip_service::extract_archive(archive, output, progress);
            return QDir::toNativeSeparators(output);
        },
        QStringLiteral("압축 해제 진행 중..."), QStringLiteral("압축 해제 완료"),
        QStringLiteral("압축 파일을 안전하게 해제했습니다."));
}
