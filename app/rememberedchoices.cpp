#include "rememberedchoices.h"

#include <QSettings>

namespace {

QString boardKey(int connector)
{
    return QStringLiteral("bench/CN%1").arg(connector + 1);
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
    if (!m_settings || m_settings->value(key).toString() == value)
        return;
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
    return text(RecordFolderKey);
}

void RememberedChoices::setRecordFolder(const QString &folder)
{
    setText(RecordFolderKey, folder);
}

QString RememberedChoices::namesFile() const
{
    return text(NamesFileKey);
}

void RememberedChoices::setNamesFile(const QString &path)
{
    setText(NamesFileKey, path);
}
