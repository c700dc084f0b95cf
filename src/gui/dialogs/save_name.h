#pragma once

#include <QString>

class QFileDialog;

// The extension a filter label names: its first pattern's text after the "*"
// ("TAR.GZ 압축 파일 (*.tar.gz)" gives ".tar.gz"); empty for "*" or a label without one.
QString filter_extension(const QString& filter);

// The name proposed once a filter with that extension is chosen: a creatable archive
// extension at its end (longest first, any case) or the extension's last suffix is
// replaced, else the extension is appended; an empty name stays empty.
QString name_for_extension(const QString& name, const QString& extension);

// Makes a save dialog's file name follow the chosen filter's whole extension. Qt's own
// dialog knows only a filter's last suffix and turns "one.zip" into "one.gz" for
// "*.tar.gz"; this runs after it and gives "one.tar.gz". A native dialog has no name
// field to read and is left alone (the extension fix after it still applies).
void follow_filter_extension(QFileDialog& dialog);
