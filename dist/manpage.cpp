// zoblet-dio-manpage: writes the man page from its template, filling in the synopsis, the
// options and the exit statuses from the same table that the program's --help prints.
//   zoblet-dio-manpage TEMPLATE OUTPUT VERSION DATE

#include "base/exitstatus.h"
#include "app/options.h"

#include <QFile>

#include <cstdio>

namespace {

// Text as roff shows it literally: a backslash, a minus (so that options copy as typed) and a
// line that would start with a control character.
QString roffText(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\e"));
    escaped.replace(QLatin1Char('-'), QStringLiteral("\\-"));
    if (escaped.startsWith(QLatin1Char('.')) || escaped.startsWith(QLatin1Char('\'')))
        escaped.prepend(QStringLiteral("\\&"));
    return escaped;
}

// "the card to drive" reads "The card to drive." as a sentence of its own.
QString sentence(const QString &text)
{
    QString capitalised = text;
    capitalised[0] = capitalised[0].toUpper();
    return capitalised.endsWith(QLatin1Char('.')) ? capitalised : capitalised + QLatin1Char('.');
}

// "-d, --device" in bold, with the given separator.
QString optionNames(const QCommandLineOption &option, const QString &separator)
{
    QStringList names;
    for (const QString &name : option.names())
        names << QStringLiteral("\\fB%1%2\\fR").arg(name.size() == 1 ? QStringLiteral("\\-") : QStringLiteral("\\-\\-"),
                                                    roffText(name));
    return names.join(separator);
}

QString optionValue(const QCommandLineOption &option)
{
    return option.valueName().isEmpty() ? QString()
                                        : QStringLiteral(" \\fI%1\\fR").arg(roffText(option.valueName()));
}

QString synopsis()
{
    // Not hyphenated, so that no option breaks across lines, and not stretched to the margin.
    QString text = QStringLiteral(".nh\n.ad l\n.B zoblet\\-dio\n");
    for (const CommandLineOption &entry : commandLineOptions())
        text += QStringLiteral("[%1%2]\n").arg(optionNames(entry.option, QStringLiteral("|")), optionValue(entry.option));
    return text + QStringLiteral(".ad\n.hy\n");
}

QString options()
{
    QString text;
    for (const CommandLineOption &entry : commandLineOptions())
        text += QStringLiteral(".TP\n%1%2\n%3\n")
                    .arg(optionNames(entry.option, QStringLiteral(", ")), optionValue(entry.option),
                         roffText(sentence(entry.option.description())));
    return text;
}

QString exitStatuses()
{
    QString text;
    for (const dio::ExitStatusMeaning &exit : dio::exitStatusTable())
        text += QStringLiteral(".TP\n.B %1\n%2\n")
                    .arg(QString::fromStdString(exit.status), roffText(sentence(exitStatusMeaning(exit))));
    return text;
}

// The template's lines that hold only a @NAME@ are replaced by the generated text.
QString filled(QString page, const QString &version, const QString &date)
{
    page.replace(QStringLiteral("@SYNOPSIS@\n"), synopsis());
    page.replace(QStringLiteral("@OPTIONS@\n"), options());
    page.replace(QStringLiteral("@EXIT_STATUS@\n"), exitStatuses());
    page.replace(QStringLiteral("@SUMMARY@"), roffText(programSummary()));
    page.replace(QStringLiteral("@VERSION@"), version);
    page.replace(QStringLiteral("@DATE@"), date);
    return page;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fputs("usage: zoblet-dio-manpage TEMPLATE OUTPUT VERSION DATE\n", stderr);
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "zoblet-dio-manpage: %s: %s\n", argv[1], qPrintable(input.errorString()));
        return 1;
    }
    const QString page = filled(QString::fromUtf8(input.readAll()), QString::fromLocal8Bit(argv[3]),
                                QString::fromLocal8Bit(argv[4]));
    QFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Text) || output.write(page.toUtf8()) < 0
        || !output.flush()) {
        std::fprintf(stderr, "zoblet-dio-manpage: %s: %s\n", argv[2], qPrintable(output.errorString()));
        return 1;
    }
    return 0;
}
