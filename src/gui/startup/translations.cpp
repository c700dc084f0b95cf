#include "startup/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

bool install_catalogue(const QString& path)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(path) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

}  // namespace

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
    // File types in the file dialogs come from the system's MIME database, named in the
    // default locale's language.
    QLocale::setDefault(QLocale(QLocale::Korean, QLocale::SouthKorea));
    const QString path = find_qt_korean_translation(executable_directory);
    const bool found = !path.isEmpty() && install_catalogue(path);
    // Installed last, so it is asked first; it holds only what Qt's catalogue lacks.
    install_catalogue(QStringLiteral(":/translations/morvanezip_ko.qm"));
    return found;
}
