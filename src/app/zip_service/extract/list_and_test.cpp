/*
 * Lists an archive's entries or tests its content. Both functions take the path through the same
 * steps: resolve it, detect its kind, then hand it to the family chosen by the container, with the
 * compression passed along. The test is an extraction run in Check mode, and its entry count comes
 * from the progress reports.
 */
#include "zip_service/contents.h"

#include "zip_service/names.h"

#include "extract/extract_internal.h"

namespace zip_service {

void list_archive(const QString& archive_path, const std::function<void(const ArchiveEntry&)>& each)
{
    const QString archive = _existing_archive(archive_path);
    const ArchiveKind kind = detect_archive(archive);
    _archive_family(kind.container).list(archive, kind.compression, each);
}

TestSummary test_archive(const QString& archive_path, const ProgressCallback& report_progress, const StopCheck& stop,
                         const ByteProgressCallback& report_bytes)
{
    TestSummary summary;
    // Extraction reports once after each entry.
    const ProgressCallback counting = [&](int percent) {
        ++summary.entries;
        report(report_progress, percent);
    };
    const QString archive = _existing_archive(archive_path);
    const ArchiveKind kind = detect_archive(archive);
    // Messages that name the output folder name the one extraction makes by default.
    const QString folder = output_directory_beside(archive);
    _archive_family(kind.container)
        .extract(archive, folder, kind.compression, counting, stop, ExtractMode::Check, report_bytes);
    // Goes to report directly, not through counting, so it adds no entry: after three entries the
    // summary still says 3.
    report(report_progress, 100);
    return summary;
}

}  // namespace zip_service
