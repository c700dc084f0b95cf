/*
 * Carries the window's compress action from its item list to a started task. The choices offered
 * come from the constant COMPRESS_FILTERS table, and the label the save dialog returns is matched
 * against that table to find the format key. compress_items leaves early on an empty list, a
 * cancelled dialog, a rejected name or a refused replacement, so start_task is reached only with a
 * settled target. The task receives copies and does not read the window's members.
 */
#include "compress_command.h"

#include "dialogs.h"
#include "main_window.h"

#include "zip_service/create.h"
#include "zip_service/errors.h"
#include "zip_service/formats.h"
#include "zip_service/names.h"
#include "zip_service/paths.h"

#include <QDir>
#include <QFileInfo>

QString compress_filter_string()
{
    QStringList labels;
    // The labels are narrow strings with Korean text, so they are decoded as UTF-8 here and in the
    // comparison below; the two must agree for a label to match.
    for (const ArchiveFilter& filter : COMPRESS_FILTERS)
        labels << QString::fromUtf8(filter.label);
    return labels.join(QStringLiteral(";;"));
}

// The returned reference points into a constant table with static storage, so it stays valid after
// the call.
const ArchiveFilter& filter_for_selection(const QString& selected_filter)
{
    for (const ArchiveFilter& filter : COMPRESS_FILTERS) {
        if (selected_filter == QString::fromUtf8(filter.label))
            return filter;
    }
    return COMPRESS_FILTERS.front();
}

QString default_archive_path(const QStringList& entries)
{
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    QString base;
    if (entries.size() == 1) {
        const QString& entry = entries.front();
        const QString name = zip_service::path_name(entry);
        // Only a file loses its suffix: archive.tar.gz proposes archive.tar.zip, while a folder
        // named v1.2 proposes v1.2.zip.
        base = QFileInfo(entry).isDir() ? name : zip_service::split_name(name).stem;
        base = base.trimmed();
    }
    // Covers several entries, an empty list and a name that trimming left empty.
    if (base.isEmpty())
        base = QStringLiteral("MorvaneArchive");
    return downloads + QLatin1Char('/') + base + QStringLiteral(".zip");
}

QString MainWindow::_default_archive_path() const
{
    return default_archive_path(_paths);
}

void MainWindow::compress_items()
{
    if (_paths.isEmpty()) {
        _dialogs->information(this, QStringLiteral("압축할 항목 없음"),
                              QStringLiteral("먼저 압축할 파일이나 폴더를 추가하세요."));
        return;
    }
    // Passed in empty, so no filter is preselected; an accepted dialog writes the chosen label
    // into it.
    QString selected_filter;
    const QString chosen = _dialogs->get_save_file_name(this, QStringLiteral("압축 파일 저장"), _default_archive_path(),
                                                        compress_filter_string(), &selected_filter);
    if (chosen.isEmpty())
        return;
    const ArchiveFilter& filter = filter_for_selection(selected_filter);
    const QString format_key = QString::fromUtf8(filter.format_key);
    const QString format_name = QString::fromUtf8(filter.format_name);
    QString output;
    try {
        // The name is settled before the replacement check, which has to look at the file that
        // will really be written.
        output = zip_service::ensure_archive_extension(chosen, format_key);
    } catch (const zip_service::Error& error) {
        _dialogs->critical(this, QStringLiteral("작업 실패"), error.message());
        return;
    }

    // The dialog asked about the name it returned, not about a name the extension fix made.
    if (!zip_service::same_path(output, chosen) && QFileInfo::exists(output)) {
        const auto answer = _dialogs->question(
            this, QStringLiteral("파일 바꾸기"),
            QStringLiteral("같은 이름의 파일이 이미 있습니다. 바꾸시겠습니까?\n") + QDir::toNativeSeparators(output),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // No is the default button, and anything but Yes leaves without starting a task.
        if (answer != QMessageBox::Yes)
            return;
    }

    // The task works on the list as it stands now, whatever happens to _paths afterwards.
    const QStringList sources = _paths;
    start_task(
        [sources, output, format_key](const zip_service::ProgressCallback& progress) {
            return QDir::toNativeSeparators(zip_service::create_archive(sources, output, format_key, progress));
        },
        QStringLiteral("%1 압축 진행 중...").arg(format_name), QStringLiteral("압축 완료"),
        QStringLiteral("%1 압축 파일을 만들었습니다.").arg(format_name));
}
