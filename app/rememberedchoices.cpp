#include "app/rememberedchoices.h"

#include "app/argumentbytes.h"

#include "cards/lines/linenames.h"

#include <QSettings>

namespace {

QString boardKey(int connector)
{
    return QStringLiteral("bench/") + QString::fromStdString(dio::lines::connectorName(connector));
}

const QString RecordFolderKey = QStringLiteral("bench/recordFolder");
const QString NamesFileKey = QStringLiteral("lines/namesFile");

} // namespace

RememberedChoices::RememberedChoices(const Report &report)
{
    takeIfReadable(std::make_unique<QSettings>(QStringLiteral("zoblet-dio"), QStringLiteral("zoblet-dio")), report);
}

RememberedChoices::RememberedChoices(const QString &path, const Report &report)
{
    takeIfReadable(std::make_unique<QSettings>(path, QSettings::IniFormat), report);
}

RememberedChoices::~RememberedChoices() = default;

// QSettings reads the file at the first look into it, and only then knows whether it could. A
// file it could not read or parse would be written over at the first change, so it is not used
// at all.
void RememberedChoices::takeIfReadable(std::unique_ptr<QSettings> settings, const Report &report)
{
    settings->allKeys();
    switch (settings->status()) {
    case QSettings::NoError:
        m_settings = std::move(settings);
        return;
    case QSettings::AccessError:
        report(QStringLiteral("%1: cannot read the settings; the defaults are used and nothing is kept")
                   .arg(settings->fileName()));
        return;
    case QSettings::FormatError:
        report(QStringLiteral("%1: not a settings file; it is left as it is, the defaults are used and nothing "
                              "is kept")
                   .arg(settings->fileName()));
        return;
    }
}

QString RememberedChoices::text(const QString &key) const
{
    return m_settings ? m_settings->value(key).toString() : QString();
}

void RememberedChoices::setText(const QString &key, const QString &value)
{
    if (m_settings && m_settings->value(key).toString() != value)
        store(key, value);
}

// Text, in the settings file's encoding, would turn each byte that is not UTF-8 into U+FFFD;
// the settings keep a byte array as it is.
QString RememberedChoices::path(const QString &key) const
{
    if (!m_settings)
        return {};
    const QVariant value = m_settings->value(key);
    if (value.typeId() == QMetaType::QByteArray)
        return argumentFromBytes(value.toByteArray().toStdString());
    return value.toString();
}

void RememberedChoices::setPath(const QString &key, const QString &path)
{
    const QByteArray bytes = QByteArray::fromStdString(argumentBytes(path));
    if (m_settings && m_settings->value(key).toByteArray() != bytes)
        store(key, bytes);
}

void RememberedChoices::store(const QString &key, const QVariant &value)
{
    m_settings->setValue(key, value);
    m_settings->sync();
}

QString RememberedChoices::board(int connector) const
{
    return text(boardKey(connector));
}

void RememberedChoices::setBoard(int connector, const QString &title)
{
    setText(boardKey(connector), title);
}

QString RememberedChoices::recordFolder() const
{
    return path(RecordFolderKey);
}

void RememberedChoices::setRecordFolder(const QString &folder)
{
    setPath(RecordFolderKey, folder);
}

QString RememberedChoices::namesFile() const
{
    return path(NamesFileKey);
}

void RememberedChoices::setNamesFile(const QString &path)
{
    setPath(NamesFileKey, path);
}
