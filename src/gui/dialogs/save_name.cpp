#include "dialogs/save_name.h"

#include "zip_service/formats.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>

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
    if (name.isEmpty() || extension.isEmpty())
        return name;
    QString base = name;
    for (const QLatin1StringView known : zip_service::REPLACEABLE_EXTENSIONS) {
        if (name.endsWith(known, Qt::CaseInsensitive)) {
            base.chop(known.size());
            break;
        }
    }
    // What Qt's dialog put in place of the old extension: the new one's last suffix.
    const QString last_suffix = extension.mid(extension.lastIndexOf(QLatin1Char('.')));
    if (base == name && name.endsWith(last_suffix, Qt::CaseInsensitive))
        base.chop(last_suffix.size());
    if (base == name)
        return name + extension;
    // Qt rewrote only the last suffix of a compound extension: "one.tar.gz" became
    // "one.tar.zip", and the ".tar" left over belongs to the old extension.
    for (const QLatin1StringView known : zip_service::REPLACEABLE_EXTENSIONS) {
        const QLatin1StringView head = known.first(known.lastIndexOf(QLatin1Char('.')));
        if (!head.isEmpty() && base.endsWith(head, Qt::CaseInsensitive) && base.size() > head.size()) {
            base.chop(head.size());
            break;
        }
    }
    return base + extension;
}

void follow_filter_extension(QFileDialog& dialog)
{
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        auto* name_edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name_edit)
            return;
        const QString renamed = name_for_extension(name_edit->text(), filter_extension(filter));
        if (renamed != name_edit->text())
            name_edit->setText(renamed);
    });
}
