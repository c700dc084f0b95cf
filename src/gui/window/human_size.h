#pragma once

#include <QString>

// The size column's text: "--" for folders and unreadable paths, else B/KB/MB/GB/TB.
QString human_size(const QString& path);

// The same for a byte count.
QString human_size_of_bytes(qint64 size);
