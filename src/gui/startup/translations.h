#pragma once

#include <QString>

// Qt's own texts (the file dialogs, the overwrite question, OK / Yes / No) in Korean like
// the rest of the interface, whatever the system locale: qtbase_ko.qm from translations/
// beside the executable (a Windows package ships it there) or from Qt's translations
// folder. The file found, or empty.
QString find_qt_korean_translation(const QString& executable_directory);

// Loads that file into a translator owned by the application and installs it, then the
// application's own small catalogue of the Qt texts that Qt's lacks (the file dialog's
// type column: 폴더, 바로 가기), and makes Korean the default locale, in which the file
// dialogs name file types. False when Qt's catalogue is not there (Qt's English texts stay,
// but for those the application's catalogue holds).
bool install_qt_korean_translation(const QString& executable_directory);
