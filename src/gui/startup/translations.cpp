#include "startup/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

QString find_qt_korean_translation(const QString& executable_directory)
{
    const QString name = QStringLiteral("qtbase_ko.qm");
    for (const QString& folder : {QDir(executable_directory).filePath(QStringLiteral("translations")),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

bool install_qt_korean_translation(const QString& executable_directory)
{
    const QString path = find_qt_korean_translation(executable_directory);
    if (path.isEmpty())
        return false;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}
