#include "options.h"

#include <QRegularExpression>

namespace {

Options failure(const QString &error)
{
    Options options;
    options.action = Options::Action::Fail;
    options.error = error;
    return options;
}

bool isDeviceName(const QString &device)
{
    static const QRegularExpression comediDevice(QStringLiteral("^/dev/comedi[0-9]+$"));
    return device == QLatin1String("sim") || comediDevice.match(device).hasMatch();
}

} // namespace

Options parseOptions(const QStringList &arguments)
{
    Options options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        QString value;
        bool hasValue = false;
        if (argument.startsWith(QLatin1String("--")) && argument.contains(QLatin1Char('='))) {
            value = argument.section(QLatin1Char('='), 1);
            argument = argument.section(QLatin1Char('='), 0, 0);
            hasValue = true;
        }
        const auto takeValue = [&]() -> bool {
            if (hasValue)
                return true;
            if (i + 1 >= arguments.size())
                return false;
            value = arguments[++i];
            return true;
        };

        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            options.action = Options::Action::Help;
            return options;
        }
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version")) {
            options.action = Options::Action::Version;
            return options;
        }
        if (argument == QLatin1String("-d") || argument == QLatin1String("--device")) {
            if (!takeValue())
                return failure(QStringLiteral("option %1 needs a device: sim or /dev/comediN").arg(argument));
            if (!isDeviceName(value))
                return failure(QStringLiteral("unknown device '%1': use sim or /dev/comediN").arg(value));
            options.device = value;
        } else if (argument == QLatin1String("--trace")) {
            if (!takeValue() || value.isEmpty())
                return failure(QStringLiteral("option --trace needs a file name, or - for standard output"));
            options.traceFile = value;
        } else {
            return failure(QStringLiteral("unknown option '%1' (see --help)").arg(arguments[i]));
        }
    }
    return options;
}

QString helpText()
{
    return QStringLiteral(
        "Usage: zoblet-dio [options]\n"
        "Tests and demonstrates a PCI digital I/O card with two 8255 chips and its boards.\n"
        "\n"
        "Options:\n"
        "  -d, --device DEVICE  the card to drive: sim (the default), a simulated card whose\n"
        "                       boards are drawn on a bench window, or /dev/comediN, a real\n"
        "                       card through comedi\n"
        "      --trace FILE     write every call made on the card to FILE as CSV\n"
        "                       (- for standard output)\n"
        "  -h, --help           show this help and exit\n"
        "  -v, --version        show the version and exit\n");
}
