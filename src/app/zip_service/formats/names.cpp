/*
 * Derives names that do not collide: the folder an archive is unpacked into, and the top-level
 * names inside a new archive. output_directory_beside chains the folder steps, from archive name
 * to default folder name to the first free path, while split_name supplies the stem and suffix
 * wherever a number or a cut has to go.
 */
#include "zip_service/names.h"
#include "formats/names_internal.h"

#include "zip_service/casefold.h"
#include "zip_service/formats.h"
#include "zip_service/paths.h"

#include <QFileInfo>

namespace zip_service {

NameParts split_name(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot that only leads the name (".profile", "..data") or ends it ("notes.") starts no suffix.
    bool has_suffix = dot > 0 && dot < name.size() - 1;
    if (has_suffix) {
        has_suffix = false;
        // A character other than a dot must stand before the last dot: "..data" fails this, while
        // "a..b" splits into "a." and ".b".
        for (qsizetype i = 0; i < dot; ++i) {
            if (name.at(i) != QLatin1Char('.')) {
                has_suffix = true;
                break;
            }
        }
    }
    if (!has_suffix)
        return {name, QString()};
    return {name.left(dot), name.mid(dot)};
}

QString default_extract_folder_name(const QString& archive_path)
{
    static const QString fallback = QStringLiteral("압축해제");
    const QString name = path_name(archive_path);
    // Matching uses the folded copy but the cut is made on the original, so "Photos.TAR.GZ" gives
    // "Photos" with its capital kept.
    const QString folded = case_fold(name);
    for (const QLatin1StringView extension : SUPPORTED_ARCHIVE_EXTENSIONS) {
        if (folded.endsWith(extension)) {
            const QString base = name.left(name.size() - extension.size());
            return base.isEmpty() ? fallback : base;
        }
    }
    const QString stem = split_name(name).stem;
    return stem.isEmpty() ? fallback : stem;
}

QString unique_output_directory(const QString& path)
{
    QString candidate = path;
    // Without this, "out/" would be numbered as "out/_2", a path inside the folder, instead of
    // "out_2".
    const QString base = without_trailing_separators(path);
    for (qint64 number = 2; QFileInfo::exists(candidate); ++number)
        candidate = base + QLatin1Char('_') + QString::number(number);
    return candidate;
}

QString output_directory_beside(const QString& archive_path)
{
    const QString folder = QFileInfo(expand_user(archive_path)).absolutePath();
    return unique_output_directory(join_path(folder, default_extract_folder_name(archive_path)));
}

QString _unique_root_name(const QString& name, QSet<QString>& used_names)
{
    QString candidate = name.isEmpty() ? QStringLiteral("item") : name;
    const NameParts parts = split_name(candidate);
    // The number goes before the suffix: with "a.txt" taken, "A.TXT" becomes "A_2.TXT". Numbered
    // candidates are checked too, so they cannot hit a source that already has such a name.
    for (qint64 counter = 2; used_names.contains(case_fold(candidate)); ++counter)
        candidate = parts.stem + QLatin1Char('_') + QString::number(counter) + parts.suffix;
    used_names.insert(case_fold(candidate));
    return candidate;
}

}  // namespace zip_service
