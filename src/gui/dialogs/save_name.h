#pragma once

#include <QString>

class QFileDialog;

// The extension a filter label names: its first pattern's text after the "*"
// ("TAR.GZ 압축 파일 (*.tar.gz)" gives ".tar.gz"); empty for "*" or a label without one.
QString filter_extension(const QString& filter);

// The name proposed once a filter with that extension is chosen: the rule the extension fix
// applies after the dialog (kept when it already ends with the extension, a creation
// extension at its end replaced, anything else kept and the extension appended), on the
// name's last component. An empty name, or an extension no creatable format has, leaves
// the name as it is.
QString name_for_extension(const QString& name, const QString& extension);

// The name a system's own save dialog returned, as the user meant it for the chosen filter.
// Such a dialog knows one suffix per file type and renames by its own rule as the type changes:
// it puts the filter's last suffix in place of the name's last one ("one.zip" becomes "one.gz"
// for "*.tar.gz", "one.tar.gz" becomes "one.tar.zip" for "*.zip"), leaves a suffix it does not
// take for the old type's ("one.gz" stays for "*.tbz2"), and appends the filter's suffix to a
// name that lacks it ("one.gz.tbz2"). So whatever run of archive suffixes ends the name (".zip",
// ".tar", ".tgz", ".gz", ".tbz2", ".bz2") is the dialog's work or the old type's, and gives way
// to the chosen filter's whole extension; a name with none is returned as it is.
QString native_save_name(const QString& name, const QString& extension);

// Makes a save dialog's file name follow the chosen filter. Qt's own dialog puts the
// filter's last suffix in place of whatever the name's last suffix is ("release-v1.2"
// becomes "release-v1.tar", "one.zip" becomes "one.gz" for "*.tar.gz"); this renames the
// name first, from the name as the user left it. A native dialog has no name field to read
// and is left alone (the extension fix after it still applies).
void follow_filter_extension(QFileDialog& dialog);
