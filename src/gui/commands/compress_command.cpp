/*
 * Turns the list of chosen items into a compression job: it proposes a target, asks for the real
 * one, fits the extension to the chosen filter and returns a JobPlan whose function does the
 * packing later. The filter label is the link between dialog and service, since the label the
 * dialog hands back is looked up again to find the format key. Nothing is packed while planning.
 */
#include "commands/compress_command.h"

#include "dialogs/dialogs.h"

#include "zip_service/create.h"
#include "zip_service/errors.h"
#include "zip_service/formats.h"
#include "zip_service/names.h"
#include "zip_service/paths.h"
#include "process_stop/stop_request.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString text_of(std::string_view text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QList<ArchiveFilter> compress_filters()
{
    QList<ArchiveFilter> filters;
    for (const zip_service::ArchiveFormat& format : zip_service::CREATABLE_FORMATS) {
        const QString name = text_of(format.name);
        // The ZIP row reads "ZIP 압축 파일 (*.zip)". filter_for_selection compares this whole text, so
        // the dialog must be given the same labels that are searched later.
        filters.append(
            {QStringLiteral("%1 압축 파일 (*%2)").arg(name, text_of(format.extension)), text_of(format.key), name});
    }
    return filters;
}

QString compress_filter_string()
{
    QStringList labels;
    for (const ArchiveFilter& filter : compress_filters())
        labels << filter.label;
    return labels.join(QStringLiteral(";;"));
}

ArchiveFilter filter_for_selection(const QString& selected_filter)
{
    const QList<ArchiveFilter> filters = compress_filters();
    for (const ArchiveFilter& filter : filters) {
        if (selected_filter == filter.label)
            return filter;
    }
    return filters.front();
}

QString default_archive_path(const QStringList& entries)
{
    const QString downloads = QDir::homePath() + QStringLiteral("/Downloads");
    QString base;
    if (entries.size() == 1) {
        const QString& entry = entries.front();
        const QString name = zip_service::path_name(entry);
        // A folder named "v1.2" keeps its whole name, as its dot starts no file suffix. A file
        // loses only the last one: "data.tar.gz" is proposed as "data.tar.zip". A path that does
        // not exist counts as a file.
        base = QFileInfo(entry).isDir() ? name : zip_service::split_name(name).stem;
        base = base.trimmed();
    }
    // Reached for several entries, and for a single one whose name is empty or only spaces.
    if (base.isEmpty())
        base = QStringLiteral("MorvaneArchive");
    return downloads + QLatin1Char('/') + base + QStringLiteral(".zip");
}

std::optional<JobPlan> plan_compress(const QStringList& items, Dialogs& dialogs, QWidget* parent)
{
    if (items.isEmpty()) {
        dialogs.information(parent, QStringLiteral("압축할 항목 없음"),
                            QStringLiteral("먼저 압축할 파일이나 폴더를 추가하세요."));
        return std::nullopt;
    }
    QString selected_filter;
    const QString chosen =
        dialogs.get_save_file_name(parent, QStringLiteral("압축 파일 저장"), default_archive_path(items),
                                   compress_filter_string(), &selected_filter);
    if (chosen.isEmpty())
        return std::nullopt;
    // The filter decides the format, not the typed extension: "x.tgz" saved under the ZIP filter
    // becomes "x.zip".
    const ArchiveFilter filter = filter_for_selection(selected_filter);
    QString output;
    try {
        output = zip_service::ensure_archive_extension(chosen, filter.format_key);
    } catch (const zip_service::Error& error) {
        // A name that cannot be fitted ends the plan like a cancel, but with the service's message
        // shown first.
        dialogs.critical(parent, QStringLiteral("작업 실패"), error.message());
        return std::nullopt;
    }

    // The dialog asked about the name it returned, not about a name the extension fix made.
    if (!zip_service::same_path(output, chosen) && QFileInfo::exists(output)) {
        // For example, "a.tar" chosen under the ZIP filter becomes "a.zip", which may exist
        // without the user having been asked about it. No is the default button, so a hasty Enter
        // replaces nothing.
        const auto answer = dialogs.question(parent, QStringLiteral("파일 바꾸기"),
                                             QStringLiteral("같은 이름의 파일이 이미 있습니다. 바꾸시겠습니까?\n") +
                                                 QDir::toNativeSeparators(output),
                                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes)
            return std::nullopt;
    }

    const QString format_key = filter.format_key;
    // The function holds its own copies of the sources, path and key, because it may run after
    // this call has returned and the references to its arguments are gone.
    return JobPlan {
        [sources = items, output, format_key](const zip_service::ProgressCallback& progress) {
            // Stops at once when the session ends (see end_with_the_session), removing the part file.
            return QDir::toNativeSeparators(
                zip_service::create_archive(sources, output, format_key, progress, process_stop::stop_requested));
        },
        QStringLiteral("%1 압축 진행 중...").arg(filter.format_name),
        QStringLiteral("압축 완료"),
        QStringLiteral("%1 압축 파일을 만들었습니다.").arg(filter.format_name),
    };
}
