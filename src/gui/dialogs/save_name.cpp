#include "dialogs/save_name.h"

#include "zip_service/formats.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <utility>

QString filter_extension(const QString& filter)
{
    static const QRegularExpression patterns(QStringLiteral("\\(([^)]*)\\)\\s*$"));
    const QRegularExpressionMatch match = patterns.match(filter);
    const QString list = match.hasMatch() ? match.captured(1) : filter;
    const QString first = list.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (!first.startsWith(QLatin1String("*.")))
        return QString();
    return first.mid(1);
}

QString name_for_extension(const QString& name, const QString& extension)
{
    // Only the name's last component is the user's file name; a folder typed before it stays.
    const qsizetype name_start = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1;
    if (name_start == name.size() || extension.isEmpty())
        return name;
    for (const zip_service::ArchiveFormat& format : zip_service::CREATABLE_FORMATS) {
        if (extension.compare(zip_service::format_table::latin1(format.extension), Qt::CaseInsensitive) == 0) {
            return name.left(name_start) +
                zip_service::name_with_archive_extension(name.mid(name_start),
                                                         zip_service::format_table::latin1(format.key));
        }
    }
    return name;
}

QString native_save_name(const QString& name, const QString& extension)
{
    const qsizetype name_start = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\'))) + 1;
    if (extension.isEmpty())
        return name;
    // Every suffix the dialog may have put on or left behind: one per type, and the pieces of
    // the two-part extensions.
    QStringList suffixes;
    for (const zip_service::ArchiveFormat& format : zip_service::CREATABLE_FORMATS) {
        const QString whole = zip_service::format_table::latin1(format.extension);
        for (const QString& piece : whole.split(QLatin1Char('.'), Qt::SkipEmptyParts))
            suffixes << QLatin1Char('.') + piece;
    }
    QString stem = name.mid(name_start);
    bool cut = false;
    for (bool again = true; again;) {
        again = false;
        for (const QString& suffix : std::as_const(suffixes)) {
            if (stem.size() > suffix.size() && stem.endsWith(suffix, Qt::CaseInsensitive)) {
                stem.chop(suffix.size());
                cut = again = true;
                break;
            }
        }
    }
    if (!cut)
        return name;
    return name.left(name_start) + stem + extension;
}

void follow_filter_extension(QFileDialog& dialog)
{
    auto* name_edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* filters = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (!name_edit || !filters)
        return;
    // The list tells of the new filter before Qt's dialog hears of it, while the name is still
    // the one the user left: it is renamed here. Qt then puts the filter's last suffix in place
    // of the name's, which the name already ends with, and so changes nothing.
    QObject::connect(filters, &QComboBox::currentIndexChanged, name_edit, [name_edit, filters](int index) {
        const QString renamed = name_for_extension(name_edit->text(), filter_extension(filters->itemText(index)));
        if (renamed != name_edit->text())
            name_edit->setText(renamed);
    });
}
