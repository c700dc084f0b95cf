#pragma once

#include <QString>

// Qt's own texts (the file dialogs, the overwrite question, OK / Yes / No) in Korean like
// the rest of the interface, whatever the system locale: qtbase_ko.qm from translations/
// beside the executable (a Windows package ships it there) or from Qt's translations
// folder. The file found, or empty.
QString find_qt_korean_translation(const QString& executable_directory);

// Loads that file into a translator owned by the application and installs it; false
// when there is none (Qt's English texts stay).
bool install_qt_korean_translation(const QString& executable_directory);
