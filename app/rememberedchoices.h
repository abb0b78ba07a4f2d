#pragma once

// RememberedChoices: what the program keeps across runs in the user's settings file
// ($XDG_CONFIG_HOME/zoblet-dio/zoblet-dio.conf): the board plugged into each connector of the
// bench, the folder of the bench's recordings and the names file of the lines. Windows whose places are fixed keep them: no
// place is kept here.
//
// Paths are given and returned as argumentFromBytes() decodes them, and kept as their bytes, so
// that a path that is not UTF-8 is found again byte for byte; a path kept as text, as earlier
// versions kept it, is read as it is.
//
// A settings file that cannot be read, or is not one, is left as it is: one line on standard
// error says so, and the program runs with its defaults and keeps nothing this time.

#include <QString>

#include <functional>
#include <memory>

class QSettings;
class QVariant;

class RememberedChoices {
public:
    using Report = std::function<void(const QString &line)>;

    // The user's own settings file, in the INI format that Qt's native one is on Linux.
    explicit RememberedChoices(const Report &report);
    // The settings file at `path`.
    RememberedChoices(const QString &path, const Report &report);
    ~RememberedChoices();
    RememberedChoices(const RememberedChoices &) = delete;
    RememberedChoices &operator=(const RememberedChoices &) = delete;

    bool usable() const { return m_settings != nullptr; }

    // The title of the board on a connector (0 or 1); empty for none, or nothing remembered.
    QString board(int connector) const;
    void setBoard(int connector, const QString &title);

    QString recordFolder() const;
    void setRecordFolder(const QString &folder);

    // The names file last given with --names, as an absolute path; empty for none.
    QString namesFile() const;
    void setNamesFile(const QString &path);

private:
    void takeIfReadable(std::unique_ptr<QSettings> settings, const Report &report);
    QString text(const QString &key) const;
    void setText(const QString &key, const QString &value);
    QString path(const QString &key) const;
    void setPath(const QString &key, const QString &path);
    void store(const QString &key, const QVariant &value);

    std::unique_ptr<QSettings> m_settings; // null when the file could not be read
};
