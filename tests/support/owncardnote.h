#pragma once

// The line that a command on the simulated card says first when no zoblet-dio serves the card,
// and what a command said without it: for the tests of everything else that such a command says.

#include <QByteArray>
#include <QString>

inline const QByteArray OwnCardNote = "zoblet-dio: no zoblet-dio serves the simulated card: this command runs on a "
                                      "simulated card of its own, with the loopback cable from CN1 to CN2\n";

inline QByteArray withoutOwnCardNote(QByteArray said)
{
    if (const qsizetype at = said.indexOf(OwnCardNote); at >= 0)
        said.remove(at, OwnCardNote.size());
    return said;
}

inline QString withoutOwnCardNote(const QString &said)
{
    return QString::fromLocal8Bit(withoutOwnCardNote(said.toLocal8Bit()));
}
