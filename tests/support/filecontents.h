#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// What the file at `path` holds; nothing when it cannot be read.
inline QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
