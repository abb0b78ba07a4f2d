// The command line: parsing, and what the program says and returns for help, version, bad
// options, a missing display and the card check, which needs no display; what it says when
// it cannot write them to standard output; paths of any bytes, opened as named and shown on
// one line.

#include "base/exitstatus.h"
#include "app/options.h"
#include "tests/support/childprocess.h"
#include "tests/support/owncardnote.h"
#include "tests/support/filesizelimit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// In the child before it runs the program: the signals at their default, as a shell leaves
// them, so that only the program's own handling keeps a failed write from ending it.
void defaultSignals()
{
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGXFSZ, SIG_DFL);
}

// Less than the first lines of the help or the report.
constexpr rlim_t SizeLimit = 100;

// The file at `path`, whatever its bytes: QFile would take the name as text.
QByteArray readFile(const QByteArray &path)
{
    QByteArray contents;
    if (std::FILE *file = std::fopen(path.constData(), "r")) {
        char buffer[4096];
        while (const std::size_t size = std::fread(buffer, 1, sizeof buffer, file))
            contents.append(buffer, qsizetype(size));
        std::fclose(file);
    }
    return contents;
}

void writeFile(const QByteArray &path, const QByteArray &contents)
{
    if (std::FILE *file = std::fopen(path.constData(), "w")) {
        std::fwrite(contents.constData(), 1, std::size_t(contents.size()), file);
        std::fclose(file);
    }
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void checkCardOptions_data();
    void checkCardOptions();
    void vcdOption_data();
    void vcdOption();
    void reportAndRepeatOptions_data();
    void reportAndRepeatOptions();
    void serveAndRunOptions_data();
    void serveAndRunOptions();
    void modesThatRunAlone_data();
    void modesThatRunAlone();
    void lineOptions_data();
    void lineOptions();
    void lineOptionErrors_data();
    void lineOptionErrors();
    void periodOptions_data();
    void periodOptions();
    void eventClockOptions_data();
    void eventClockOptions();
    void namesFileIsReadOnceAtStart_data();
    void namesFileIsReadOnceAtStart();
    void helpShowsEveryOptionWhole();
    void helpSaysWhatASignalEnds_data();
    void helpSaysWhatASignalEnds();
    void programAnswers_data();
    void programAnswers();
    void answerThatCannotBeWrittenFails_data();
    void answerThatCannotBeWrittenFails();
    void pathsAreTakenByteForByte_data();
    void pathsAreTakenByteForByte();
};

void TestOptions::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("error");

    const int run = int(Options::Action::Run);
    const int fail = int(Options::Action::Fail);
    QTest::newRow("nothing: the simulated card") << QStringList() << run << "sim" << "" << "";
    QTest::newRow("-d sim") << QStringList{"-d", "sim"} << run << "sim" << "" << "";
    QTest::newRow("-dsim") << QStringList{"-dsim"} << run << "sim" << "" << "";
    QTest::newRow("--device=/dev/comedi0") << QStringList{"--device=/dev/comedi0"} << run << "/dev/comedi0" << "" << "";
    QTest::newRow("--device /dev/comedi12 --trace -") << QStringList{"--device", "/dev/comedi12", "--trace", "-"}
                                                     << run << "/dev/comedi12" << "-" << "";
    QTest::newRow("a udev link to a card") << QStringList{"-d", "/dev/comedi_dio"} << run << "/dev/comedi_dio" << "" << "";
    QTest::newRow("any file: the card says what it is not") << QStringList{"-d", "/etc/passwd"} << run << "/etc/passwd"
                                                            << "" << "";
    QTest::newRow("the last device given") << QStringList{"-d", "/dev/comedi0", "--device", "sim"} << run << "sim"
                                           << "" << "";
    QTest::newRow("--trace file") << QStringList{"--trace", "/tmp/calls.csv"} << run << "sim" << "/tmp/calls.csv" << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(Options::Action::Help) << "sim" << "" << "";
    QTest::newRow("--version") << QStringList{"--version"} << int(Options::Action::Version) << "sim" << "" << "";
    QTest::newRow("help wins over a bad value") << QStringList{"--device=", "--help"} << int(Options::Action::Help)
                                                << "" << "" << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << fail << "sim" << ""
                                    << "unknown option 'fast' (see --help)";
    QTest::newRow("unknown short option among known ones") << QStringList{"-hx"} << fail << "sim" << ""
                                                           << "unknown option 'x' (see --help)";
    QTest::newRow("a stray word") << QStringList{"sim"} << fail << "sim" << ""
                                  << "unexpected argument 'sim' (see --help)";
    QTest::newRow("device missing") << QStringList{"--device"} << fail << "sim" << ""
                                    << "missing value after '--device' (see --help)";
    QTest::newRow("device empty") << QStringList{"--device="} << fail << "sim" << ""
                                  << "option --device needs a device: sim or the path of a comedi device file";
    QTest::newRow("trace missing") << QStringList{"--trace"} << fail << "sim" << ""
                                   << "missing value after '--trace' (see --help)";
    QTest::newRow("trace empty") << QStringList{"--trace", ""} << fail << "sim" << ""
                                 << "option --trace needs a file name, or - for standard output";
    QTest::newRow("a value for help") << QStringList{"--help=all"} << fail << "sim" << ""
                                      << "unexpected value after '--help' (see --help)";
}

void TestOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, action);
    QFETCH(QString, device);
    QFETCH(QString, trace);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(int(options.action), action);
    if (options.action == Options::Action::Fail) {
        QCOMPARE(options.error, error);
        return;
    }
    QCOMPARE(options.device, device);
    QCOMPARE(options.traceFile, trace);
}

void TestOptions::checkCardOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("checkCard");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("error");

    QTest::newRow("no check") << QStringList() << false << false << "";
    QTest::newRow("--check-card") << QStringList{"--check-card"} << true << false << "";
    QTest::newRow("--check-card --yes on a device") << QStringList{"--yes", "-d", "/dev/comedi0", "--check-card"}
                                                    << true << true << "";
    QTest::newRow("--yes alone") << QStringList{"--yes"} << false << false
                                 << "option --yes goes with --check-card, --direction, --set or --interactive only";
    QTest::newRow("--yes with --get only") << QStringList{"--yes", "--get", "CN1.PA"} << false << false
                                           << "option --yes goes with --check-card, --direction, --set or --interactive only";
    QTest::newRow("--yes with --set") << QStringList{"--set", "CN1.PA=1", "--yes"} << false << true << "";
    QTest::newRow("a value for --check-card") << QStringList{"--check-card=now"} << false << false
                                              << "unexpected value after '--check-card' (see --help)";
}

void TestOptions::checkCardOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, checkCard);
    QFETCH(bool, confirmed);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, error);
    QCOMPARE(options.action, error.isEmpty() ? Options::Action::Run : Options::Action::Fail);
    QCOMPARE(options.checkCard, checkCard);
    QCOMPARE(options.confirmed, confirmed);
}

void TestOptions::vcdOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("vcdFile");
    QTest::addColumn<QString>("error");

    QTest::newRow("no record") << QStringList() << "" << "";
    QTest::newRow("--vcd file") << QStringList{"--vcd", "/tmp/lines.vcd"} << "/tmp/lines.vcd" << "";
    QTest::newRow("--vcd=file with a real card") << QStringList{"--vcd=lines.vcd", "-d", "/dev/comedi0"} << "lines.vcd"
                                                 << "";
    QTest::newRow("vcd missing") << QStringList{"--vcd"} << "" << "missing value after '--vcd' (see --help)";
    QTest::newRow("vcd empty") << QStringList{"--vcd="} << "" << "option --vcd needs a file name, or - for standard output";
    QTest::newRow("vcd to standard output") << QStringList{"--vcd", "-"} << "-" << "";
    QTest::newRow("vcd to a file called -") << QStringList{"--vcd", "./-"} << "./-" << "";
    QTest::newRow("vcd to standard output with the sets") << QStringList{"--vcd", "-", "--set", "CN1.PA0=1"} << "-" << "";
    QTest::newRow("vcd to standard output with a quiet watch")
        << QStringList{"--vcd=-", "--watch", "CN2.PA", "--quiet"} << "-" << "";
    const QString streamed = QStringLiteral("option --vcd - streams the record to standard output, where %1 prints "
                                            "too: give --vcd a file");
    QTest::newRow("vcd to standard output with --get") << QStringList{"--vcd", "-", "--get", "CN1.PA"} << ""
                                                       << streamed.arg("--get");
    QTest::newRow("vcd to standard output with a watch that prints") << QStringList{"--vcd", "-", "--watch", "CN1.PA"}
        << "" << streamed.arg("--watch") + ", or --quiet to the watch";
    QTest::newRow("vcd and trace to standard output") << QStringList{"--vcd", "-", "--trace", "-"} << ""
                                                      << streamed.arg("--trace -");
    QTest::newRow("vcd to standard output with the check") << QStringList{"--vcd", "-", "--check-card"} << ""
                                                           << streamed.arg("--check-card");
    QTest::newRow("vcd to standard output with --run") << QStringList{"--vcd", "-", "--run", "./blink"} << ""
                                                       << streamed.arg("--run's program");
}

void TestOptions::vcdOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, vcdFile);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, error);
    QCOMPARE(options.action, error.isEmpty() ? Options::Action::Run : Options::Action::Fail);
    QCOMPARE(options.vcdFile, vcdFile);
}

void TestOptions::serveAndRunOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("serve");
    QTest::addColumn<QStringList>("program");
    QTest::addColumn<QString>("runDevice");
    QTest::addColumn<QString>("error");

    const QString comedi0 = QStringLiteral("/dev/comedi0");
    QTest::newRow("--serve") << QStringList{"--serve", "--trace", "-"} << true << QStringList() << comedi0 << "";
    QTest::newRow("--run: every argument after the program is the program's")
        << QStringList{"--trace", "t.csv", "--run", "./blink", "--get", "-d", "x", "--"} << false
        << QStringList{"./blink", "--get", "-d", "x", "--"} << comedi0 << "";
    QTest::newRow("--run=PROGRAM") << QStringList{"--run=python3", "relays.py"} << false
                                   << QStringList{"python3", "relays.py"} << comedi0 << "";
    QTest::newRow("--run as another option's value is no --run")
        << QStringList{"--names", "--run", "--get", "CN1.PA"} << false << QStringList() << comedi0 << "";
    QTest::newRow("--run-device") << QStringList{"--run-device", "/dev/comedi3", "--run", "./blink"} << false
                                  << QStringList{"./blink"} << "/dev/comedi3" << "";
    QTest::newRow("--run without a program") << QStringList{"--run"} << false << QStringList() << comedi0
                                             << "option --run needs a program to run, as in --run ./blink";
    QTest::newRow("--run-device without --run") << QStringList{"--run-device", "/dev/comedi3"} << false << QStringList()
                                                << comedi0 << "option --run-device goes with --run only";
    QTest::newRow("a relative --run-device") << QStringList{"--run-device", "comedi3", "--run", "x"} << false
                                             << QStringList() << comedi0
                                             << "option --run-device needs an absolute device path, such as "
                                                "/dev/comedi1, not 'comedi3'";
    QTest::newRow("--serve with a command") << QStringList{"--serve", "--get", "CN1.PA"} << false << QStringList()
                                            << comedi0
                                            << "option --serve does not go with --get: run them one after the other";
    QTest::newRow("--serve and --run") << QStringList{"--serve", "--run", "x"} << false << QStringList() << comedi0
                                       << "option --serve does not go with --run: run them one after the other";
    QTest::newRow("--run with --lines") << QStringList{"--lines", "--run", "x"} << false << QStringList() << comedi0
                                        << "option --run does not go with --lines: run them one after the other";
    QTest::newRow("--serve on a real card") << QStringList{"--serve", "-d", "/dev/comedi0"} << false << QStringList()
                                            << comedi0
                                            << "option --serve goes with the simulated card only: programs reach a "
                                               "real card through comedilib themselves";
}

void TestOptions::serveAndRunOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, serve);
    QFETCH(QStringList, program);
    QFETCH(QString, runDevice);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, error);
    QCOMPARE(options.action, error.isEmpty() ? Options::Action::Run : Options::Action::Fail);
    if (!error.isEmpty())
        return;
    QCOMPARE(options.serve, serve);
    QCOMPARE(options.program, program);
    QCOMPARE(options.runDevice, runDevice);
}

void TestOptions::modesThatRunAlone_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("mode"); // the option of the mode that runs
    QTest::addColumn<QString>("error");

    QTest::newRow("--info with its card and names") << QStringList{"--info", "-d", "/dev/comedi1", "--subdevices", "2,3",
                                                                   "--names", "jig.names", "--trace", "-"}
                                                    << "--info" << "";
    QTest::newRow("--list-cards") << QStringList{"--list-cards"} << "--list-cards" << "";
    QTest::newRow("--info with --active-low") << QStringList{"--info", "--active-low"} << "--info" << "";
    QTest::newRow("--interactive with --yes and the watch's options")
        << QStringList{"--interactive", "--yes", "-d", "/dev/comedi0", "--format", "%l %E", "--num-events", "3",
                       "--idle-timeout", "1s", "--initial-state", "--edges", "rising", "--active-low", "--vcd",
                       "session.vcd"}
        << "--interactive" << "";
    QTest::newRow("--interactive with a line command") << QStringList{"--set", "CN1.PA0=1", "--interactive"} << ""
        << "option --interactive does not go with --set: run them one after the other";
    QTest::newRow("--interactive and --info") << QStringList{"--info", "--interactive"} << ""
        << "option --interactive does not go with --info: run them one after the other";
    QTest::newRow("--info and --list-cards") << QStringList{"--list-cards", "--info"} << ""
                                             << "option --info does not go with --list-cards: run them one after the other";
    QTest::newRow("--info with a line command") << QStringList{"--info", "--get", "CN1.PA"} << ""
                                                << "option --info does not go with --get: run them one after the other";
    QTest::newRow("--list-cards with --check-card") << QStringList{"--check-card", "--list-cards"} << ""
        << "option --list-cards does not go with --check-card: run them one after the other";
    QTest::newRow("--info with --lines") << QStringList{"--lines", "--info"} << ""
                                         << "option --info does not go with --lines: run them one after the other";
    QTest::newRow("--list-cards with --serve") << QStringList{"--list-cards", "--serve"} << ""
        << "option --list-cards does not go with --serve: run them one after the other";
    QTest::newRow("--info with --run") << QStringList{"--info", "--run", "./blink"} << ""
                                       << "option --info does not go with --run: run them one after the other";
    QTest::newRow("--info takes no value") << QStringList{"--info=CN1.PA"} << ""
                                           << "unexpected value after '--info' (see --help)";
}

void TestOptions::modesThatRunAlone()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, mode);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, error);
    QCOMPARE(options.action, error.isEmpty() ? Options::Action::Run : Options::Action::Fail);
    QCOMPARE(options.interactive, mode == QLatin1String("--interactive"));
    QCOMPARE(options.info, mode == QLatin1String("--info"));
    QCOMPARE(options.listCards, mode == QLatin1String("--list-cards"));
}

void TestOptions::reportAndRepeatOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("error");

    const QString check = QStringLiteral("--check-card");
    QTest::newRow("neither") << QStringList{check} << "" << "" << 1 << "";
    QTest::newRow("--report tap FILE") << QStringList{check, "--report", "tap", "out.tap"} << "tap" << "out.tap" << 1 << "";
    QTest::newRow("--report=junit FILE, options after")
        << QStringList{"--report=junit", "out.xml", check, "--yes"} << "junit" << "out.xml" << 1 << "";
    QTest::newRow("--report csv - for standard output") << QStringList{check, "--report", "csv", "-"} << "csv" << "-" << 1
                                                        << "";
    QTest::newRow("a file called -x") << QStringList{check, "--report", "csv", "./-x"} << "csv" << "./-x" << 1 << "";
    QTest::newRow("after a value that looks like --report")
        << QStringList{check, "--trace", "--report", "--report", "tap", "r"} << "tap" << "r" << 1 << "";
    QTest::newRow("--repeat 50") << QStringList{check, "--repeat", "50"} << "" << "" << 50 << "";
    QTest::newRow("--repeat=1 and a report") << QStringList{check, "--repeat=1", "--report", "tap", "r"} << "tap" << "r"
                                             << 1 << "";
    QTest::newRow("--report without --check-card") << QStringList{"--report", "tap", "r"} << "" << "" << 1
        << "option --report goes with --check-card only";
    QTest::newRow("--repeat without --check-card") << QStringList{"--repeat", "2"} << "" << "" << 1
        << "option --repeat goes with --check-card only";
    QTest::newRow("an unknown format") << QStringList{check, "--report", "xml", "r"} << "" << "" << 1
        << "option --report needs a format, tap, junit or csv, not 'xml'";
    QTest::newRow("no file") << QStringList{check, "--report", "tap"} << "" << "" << 1
        << "option --report needs a file name after its format (- for standard output)";
    QTest::newRow("an option where the file goes") << QStringList{check, "--report", "tap", "--yes"} << "" << "" << 1
        << "option --report needs a file name after its format (- for standard output)";
    QTest::newRow("an empty file name") << QStringList{check, "--report", "tap", ""} << "" << "" << 1
        << "option --report needs a file name after its format (- for standard output)";
    QTest::newRow("no format") << QStringList{check, "--report"} << "" << "" << 1
        << "missing value after '--report' (see --help)";
    QTest::newRow("a second file: a stray word") << QStringList{check, "--report", "tap", "a", "b"} << "" << "" << 1
        << "unexpected argument 'b' (see --help)";
    QTest::newRow("--repeat 0") << QStringList{check, "--repeat", "0"} << "" << "" << 1
        << "option --repeat needs a number of runs, 1 or more, not '0'";
    QTest::newRow("--repeat -3") << QStringList{check, "--repeat=-3"} << "" << "" << 1
        << "option --repeat needs a number of runs, 1 or more, not '-3'";
    QTest::newRow("--repeat many") << QStringList{check, "--repeat", "many"} << "" << "" << 1
        << "option --repeat needs a number of runs, 1 or more, not 'many'";
    QTest::newRow("--repeat past the largest int") << QStringList{check, "--repeat", "3000000000"} << "" << "" << 1
        << "option --repeat needs a number of runs, 1 or more, not '3000000000'";
}

void TestOptions::reportAndRepeatOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, format);
    QFETCH(QString, file);
    QFETCH(int, runs);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, error);
    QCOMPARE(options.action, error.isEmpty() ? Options::Action::Run : Options::Action::Fail);
    if (!error.isEmpty())
        return;
    QCOMPARE(options.reportFormat, format);
    QCOMPARE(options.reportFile, file);
    QCOMPARE(options.runs, runs);
}

void TestOptions::lineOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("directions");
    QTest::addColumn<QStringList>("sets");
    QTest::addColumn<QStringList>("gets");
    QTest::addColumn<QStringList>("watches");

    QTest::newRow("names after one --get, in order") << QStringList{"--get", "CN2.PA", "pump", "7"} << QStringList()
                                                     << QStringList() << QStringList{"CN2.PA", "pump", "7"} << QStringList();
    QTest::newRow("--get=NAME then more names, then another option")
        << QStringList{"--get=CN2.PA", "CN1.PB", "--watch", "CN2.PA0", "CN2.PA1", "--period", "2"} << QStringList()
        << QStringList() << QStringList{"CN2.PA", "CN1.PB"} << QStringList{"CN2.PA0", "CN2.PA1"};
    QTest::newRow("repeated options and lists mixed")
        << QStringList{"--direction", "CN1.PA=out", "CN1.PCL=out", "--set", "CN1.PA=0x5a", "--direction", "CN2.PB=in",
                       "--set", "CN1.PCL=3", "CN1.PA0=1"}
        << QStringList{"CN1.PA=out", "CN1.PCL=out", "CN2.PB=in"} << QStringList{"CN1.PA=0x5a", "CN1.PCL=3", "CN1.PA0=1"}
        << QStringList() << QStringList();
    QTest::newRow("after --, no more names") << QStringList{"--get", "CN1.PA", "--", "CN1.PB"} << QStringList()
                                             << QStringList() << QStringList() << QStringList();
}

void TestOptions::lineOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, directions);
    QFETCH(QStringList, sets);
    QFETCH(QStringList, gets);
    QFETCH(QStringList, watches);
    const Options options = parseOptions(arguments);
    if (arguments.contains(QStringLiteral("--"))) {
        QCOMPARE(options.error, QStringLiteral("unexpected argument 'CN1.PB' (see --help)"));
        return;
    }
    QCOMPARE(options.error, QString());
    QCOMPARE(options.directions, directions);
    QCOMPARE(options.sets, sets);
    QCOMPARE(options.gets, gets);
    QCOMPARE(options.watches, watches);
}

void TestOptions::lineOptionErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QString watch = QStringLiteral("--watch");
    QTest::newRow("--get without a name") << QStringList{"--get"} << "missing value after '--get' (see --help)";
    QTest::newRow("--get of an empty name") << QStringList{"--get="} << "option --get needs a line's name";
    QTest::newRow("--set empty") << QStringList{"--set", ""} << "option --set needs NAME=VALUE, as in CN1.PA=0x5a";
    QTest::newRow("--direction empty") << QStringList{"--direction="}
                                       << "option --direction needs GROUP=in or GROUP=out, as in CN1.PA=out";
    QTest::newRow("--period without --watch") << QStringList{"--period", "2", "--get", "CN1.PA"}
                                              << "option --period goes with --watch only";
    QTest::newRow("--num-events without --watch") << QStringList{"--num-events", "2"}
                                                  << "option --num-events goes with --watch only";
    QTest::newRow("--idle-timeout without --watch") << QStringList{"--idle-timeout", "1s"}
                                                    << "option --idle-timeout goes with --watch only";
    QTest::newRow("--format without --watch") << QStringList{"--format", "%l"} << "option --format goes with --watch only";
    QTest::newRow("--initial-state without --watch") << QStringList{"--initial-state"}
                                                     << "option --initial-state goes with --watch only";
    QTest::newRow("--period 0") << QStringList{watch, "0", "--period", "0"}
                                << "option --period needs a number of milliseconds from 0.05 to 1000, not '0'";
    QTest::newRow("--period of no number") << QStringList{watch, "0", "--period", "fast"}
                                           << "option --period needs a number of milliseconds from 0.05 to 1000, not 'fast'";
    QTest::newRow("--num-events below 0") << QStringList{watch, "0", "--num-events", "-1"}
                                          << "option --num-events needs a number of events, 0 (no limit) or more, not '-1'";
    QTest::newRow("--idle-timeout of an unknown unit") << QStringList{watch, "0", "--idle-timeout", "1min"}
        << "option --idle-timeout needs a period such as 1s, 500ms or 250, not '1min'";
    QTest::newRow("--idle-timeout below 0") << QStringList{watch, "0", "--idle-timeout", "-1s"}
        << "option --idle-timeout needs a period such as 1s, 500ms or 250, not '-1s'";
    for (const char *option : {"--edges=both", "--debounce=5ms", "--event-clock=realtime", "--localtime", "--utc",
                               "--quiet"}) {
        QTest::addRow("%s without --watch", option)
            << QStringList{"--get", "CN1.PA", option}
            << QStringLiteral("option %1 goes with --watch only").arg(QString(option).section('=', 0, 0));
    }
    QTest::newRow("--active-low without a line option") << QStringList{"--active-low", "--check-card"}
        << "option --active-low goes with --get, --set, --watch, --interactive or --info only";
    QTest::newRow("--edges of no edge") << QStringList{watch, "0", "--edges", "up"}
                                        << "option --edges needs rising, falling or both, not 'up'";
    QTest::newRow("--debounce of no period") << QStringList{watch, "0", "--debounce", "5 ms"}
                                             << "option --debounce needs a period such as 5ms, 500us or 0, not '5 ms'";
    QTest::newRow("--event-clock of no clock") << QStringList{watch, "0", "--event-clock", "boot"}
                                               << "option --event-clock needs monotonic or realtime, not 'boot'";
    QTest::newRow("gpiomon's hardware clock") << QStringList{watch, "0", "--event-clock", "hte"}
        << "option --event-clock: the card has no hardware timestamp engine (hte); the clocks are monotonic and realtime";
    QTest::newRow("--localtime and --utc") << QStringList{watch, "0", "--localtime", "--utc"}
                                           << "option --localtime does not go with --utc: the times are shown one way";
    QTest::newRow("--utc on the monotonic clock") << QStringList{watch, "0", "--event-clock", "monotonic", "--utc"}
        << "option --utc shows the wall clock's time, and does not go with --event-clock monotonic";
    QTest::newRow("%L on the monotonic clock") << QStringList{watch, "0", "--event-clock=monotonic", "--format", "%L %E"}
        << "option --format: %U and %L show the wall clock's time, and do not go with --event-clock monotonic";
    const QStringList set{"--set", "CN1.PA0=1"};
    QTest::newRow("--hold-period without --set") << QStringList{"--hold-period", "10ms", "--get", "CN1.PA"}
                                                 << "option --hold-period goes with --set only";
    QTest::newRow("--toggle without --set") << QStringList{"--direction", "CN1.PA=out", "--toggle", "10ms"}
                                            << "option --toggle goes with --set only";
    QTest::newRow("--hold-period of no period") << set + QStringList{"--hold-period", "long"}
        << "option --hold-period needs a period such as 10ms, 500us or 2s, not 'long'";
    QTest::newRow("--toggle with an empty period") << set + QStringList{"--toggle", "10ms,,0"}
        << "option --toggle needs periods such as 10ms,10ms,0, not '10ms,,0'";
    QTest::newRow("--toggle with a period of 0 before its last") << set + QStringList{"--toggle", "10ms,0,10ms"}
        << "option --toggle: only the last of its periods may be 0, which ends the toggles, not '10ms,0,10ms'";
    QTest::newRow("--toggle of 0 alone") << set + QStringList{"--toggle", "0"}
        << "option --toggle: only the last of its periods may be 0, which ends the toggles, not '0'";
    QTest::newRow("--format with an unknown specifier") << QStringList{watch, "0", "--format", "%S %x"}
        << "option --format: unknown specifier %x; the specifiers are %S, %U, %L, %o, %C, %c, %l, %n, %d, %e, %E, %v "
           "and %%";
    QTest::newRow("--format ending in %") << QStringList{watch, "0", "--format", "%l 100%"}
                                          << "option --format: a lone % at its end; %% prints a percent sign";
    QTest::newRow("--subdevices of one") << QStringList{"-d", "/dev/comedi0", "--subdevices", "2"}
        << "option --subdevices needs two subdevice numbers, as in 2,3, not '2'";
    QTest::newRow("--subdevices of no numbers") << QStringList{"-d", "/dev/comedi0", "--subdevices", "a,b"}
        << "option --subdevices needs two subdevice numbers, as in 2,3, not 'a,b'";
    QTest::newRow("--subdevices twice the same") << QStringList{"-d", "/dev/comedi0", "--subdevices", "2,2"}
        << "option --subdevices needs two different subdevices, not 2 twice";
    QTest::newRow("--subdevices on the simulated card") << QStringList{"--subdevices", "2,3"}
        << "option --subdevices goes with a real card only: the simulated card has two 8255s";
    QTest::newRow("--names empty") << QStringList{"--names="} << "option --names needs a file name";
    QTest::newRow("--check-card with --get") << QStringList{"--check-card", "--get", "CN1.PA"}
        << "option --check-card does not go with --get: run them one after the other";
    QTest::newRow("--lines with --watch") << QStringList{"--lines", watch, "CN1.PA"}
                                          << "option --lines opens a window, and does not go with --watch";
    QTest::newRow("--lines with --check-card") << QStringList{"--lines", "--check-card"}
                                              << "option --lines opens a window, and does not go with --check-card";
}

void TestOptions::lineOptionErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.action, Options::Action::Fail);
    QCOMPARE(options.error, error);
}

void TestOptions::periodOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint64>("holdPeriod");       // ns
    QTest::addColumn<QList<qint64>>("toggles");   // ns
    QTest::addColumn<qint64>("idleTimeout");      // ns, -1: none
    QTest::addColumn<qint64>("numEvents");

    const QStringList set{"--direction", "CN1.PA=out", "--set", "CN1.PA0=1"};
    const QStringList watch{"--watch", "CN2.PA0"};
    QTest::newRow("a hold period in microseconds") << set + QStringList{"--hold-period", "500us"} << qint64(500'000)
                                                   << QList<qint64>() << qint64(-1) << qint64(0);
    QTest::newRow("toggles that end") << set + QStringList{"--toggle", "10ms,2.5,0"} << qint64(0)
                                      << QList<qint64>{10'000'000, 2'500'000, 0} << qint64(-1) << qint64(0);
    QTest::newRow("toggles that repeat, and a hold in minutes") << set + QStringList{"--toggle=1s", "--hold-period", "1m"}
        << qint64(60'000'000'000) << QList<qint64>{1'000'000'000} << qint64(-1) << qint64(0);
    QTest::newRow("gpiomon's 0 for no idle limit") << watch + QStringList{"--idle-timeout", "0"} << qint64(0)
                                                   << QList<qint64>() << qint64(-1) << qint64(0);
    QTest::newRow("an idle limit in minutes") << watch + QStringList{"--idle-timeout", "2m"} << qint64(0)
                                              << QList<qint64>() << qint64(120'000'000'000) << qint64(0);
    QTest::newRow("gpiomon's 0 for no count of events") << watch + QStringList{"--num-events", "0"} << qint64(0)
                                                        << QList<qint64>() << qint64(-1) << qint64(0);
}

void TestOptions::periodOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(qint64, holdPeriod);
    QFETCH(QList<qint64>, toggles);
    QFETCH(qint64, idleTimeout);
    QFETCH(qint64, numEvents);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, QString());
    QCOMPARE(qint64(options.holdPeriod.count()), holdPeriod);
    QList<qint64> parsed;
    for (const std::chrono::nanoseconds period : options.togglePeriods)
        parsed << qint64(period.count());
    QCOMPARE(parsed, toggles);
    QCOMPARE(options.idleTimeout ? qint64(options.idleTimeout->count()) : qint64(-1), idleTimeout);
    QCOMPARE(qint64(options.numEvents), numEvents);
}

void TestOptions::eventClockOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("clock");     // dio::lines::EventClock
    QTest::addColumn<int>("timeShown"); // EventTimeShown

    using dio::lines::EventClock;
    const QStringList watch{"--watch", "CN2.PA0"};
    QTest::newRow("monotonic, in seconds, by default") << watch << int(EventClock::Monotonic)
                                                       << int(EventTimeShown::Seconds);
    QTest::newRow("gpiomon's realtime: in UTC") << watch + QStringList{"--event-clock", "realtime"}
                                                << int(EventClock::Realtime) << int(EventTimeShown::Utc);
    QTest::newRow("--localtime: on the wall clock") << watch + QStringList{"--localtime"} << int(EventClock::Realtime)
                                                    << int(EventTimeShown::LocalTime);
    QTest::newRow("--utc with realtime") << watch + QStringList{"--utc", "--event-clock=REALTIME"}
                                         << int(EventClock::Realtime) << int(EventTimeShown::Utc);
    QTest::newRow("%U in a format: on the wall clock") << watch + QStringList{"--format", "%U %l"}
                                                       << int(EventClock::Realtime) << int(EventTimeShown::Utc);
}

void TestOptions::eventClockOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, clock);
    QFETCH(int, timeShown);
    const Options options = parseOptions(arguments);
    QCOMPARE(options.error, QString());
    QCOMPARE(int(options.eventClock), clock);
    QCOMPARE(int(options.timeShown), timeShown);
}

void TestOptions::namesFileIsReadOnceAtStart_data()
{
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // a regular expression over stdout + stderr, FILE for the file's path

    QTest::newRow("a name given twice, even for the windows")
        << QByteArray("CN1.PA0 = pump\n# the fan\nCN1.PA1 = pump\n") << QStringList() << 2
        << "^zoblet-dio: FILE:3: the name \"pump\" is given twice: to CN1\\.PA0 already on line 1\\n$";
    QTest::newRow("an unknown line") << QByteArray("CN1.PE0 = pump\n") << QStringList{"--get", "0"} << 2
        << "^zoblet-dio: FILE:1: unknown line \"CN1\\.PE0\"; lines are named as .*\\n$";
    QTest::newRow("names in place of the lines' own") << QByteArray("CN1.PA = motor\nCN2.PA0 = pump\n")
        << QStringList{"--direction", "motor=out", "--set", "motor=0xff", "--get", "pump", "CN2.PA1"} << 0 << "^1\\n1\\n$";
    QTest::newRow("a name unknown") << QByteArray("CN2.PA0 = pump\n") << QStringList{"--get", "fan"} << 2
        << "^zoblet-dio: option --get: unknown line \"fan\"; .*\\n$";
    QTest::newRow("a terminal's colour in the file, shown as its bytes")
        << QByteArray("\x1b[31mCN1.PA0 = pump\n") << QStringList{"--get", "0"} << 2
        << "^zoblet-dio: FILE:1: unknown line \"\\\\x1b\\[31mCN1\\.PA0\"; lines are named as .*\\n$";
    QTest::newRow("after a byte-order mark, a name in the user's language")
        << QByteArray("\xef\xbb\xbf" "CN2.PA = pompé\n") << QStringList{"--get", "POMPé"} << 0 << "^0x00\\n$";
    QTest::newRow("an active-low line of the names file, set and read")
        << QByteArray("CN1.PA0 = relay active-low\n")
        << QStringList{"--direction", "CN1.PA=out", "--set", "relay=1", "--get", "relay", "CN2.PA0"} << 0 << "^1\\n0\\n$";
    QTest::newRow("--active-low: the card's writes turned over")
        << QByteArray() << QStringList{"--active-low", "--direction", "CN1.PA=out", "--set", "CN1.PA=0x0f", "--get", "CN1.PA",
                                       "--trace", "-"}
        << 0 << "(?s),WriteDigitalPort,0,240,1,\\n.*\\n0x0f\\n$";
    const QByteArray valves = "CN1.PB = valves\nCN1.PB2 = pump\n";
    const QStringList watch{"--watch", "CN1.PB2", "CN1.PB3", "--initial-state", "--idle-timeout", "1ms"};
    QTest::newRow("a port's name in the watch") << valves << watch << 0
        << "(?m)^[0-9.]+\tlow\tCN1\\.PB2 \\(pump\\)\\n[0-9.]+\tlow\tCN1\\.PB3 \\(valves\\)\\n";
    QTest::newRow("a port's name in the watch's own format") << valves << watch + QStringList{"--format", "%n|%d"} << 0
        << "(?m)^pump\\|CN1\\.PB2 \\(pump\\)\\nvalves\\|CN1\\.PB3 \\(valves\\)\\n";
    QTest::newRow("a port's name in the check's report")
        << valves << QStringList{"--check-card", "--report", "tap", "-"} << 0
        << "\\nok 11 - CN1\\.PB2 \\(pump\\) \\(CN1 port 1 \\(B\\) bit 2, channel 10\\): passes\\n"
           "ok 12 - CN1\\.PB3 \\(valves\\) \\(CN1 port 1 \\(B\\) bit 3, channel 11\\): passes\\n";
}

void TestOptions::namesFileIsReadOnceAtStart()
{
    QFETCH(QByteArray, names);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("jig.names"));
    writeFile(file.toLocal8Bit(), names);
    ChildProcess program;
    program.environment.insert(QStringLiteral("DISPLAY"), QString());
    program.standardErrorTo = ChildProcess::Output::IntoStandardOutput;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), QStringList{"--names", file} + arguments));
    QVERIFY(program.finish());
    const QString said = QString::fromLocal8Bit(withoutOwnCardNote(program.standardOutput()));
    QCOMPARE(program.exitCode(), status);
    QVERIFY2(QRegularExpression(QString(output).replace(QStringLiteral("FILE"), QRegularExpression::escape(file)))
                 .match(said).hasMatch(),
             qPrintable(said));
}

void TestOptions::helpShowsEveryOptionWhole()
{
    const QString help = helpText();
    for (const QString &line : help.split(QLatin1Char('\n')))
        QVERIFY2(line.size() <= 80, qPrintable(line));
    const QString flowing = help.simplified();
    for (const CommandLineOption &entry : commandLineOptions()) {
        QVERIFY2(flowing.contains(QStringLiteral("--") + entry.option.names().constLast()),
                 qPrintable(entry.option.names().constLast()));
        QVERIFY2(flowing.contains(entry.option.description()), qPrintable(entry.option.description()));
    }
    for (const dio::ExitStatusMeaning &exit : dio::exitStatusTable()) {
        const QString meaning = exitStatusMeaning(exit);
        QVERIFY2(flowing.contains(QStringLiteral("%1 %2").arg(QString::fromStdString(exit.status), meaning)),
                 qPrintable(meaning));
    }
}

void TestOptions::helpSaysWhatASignalEnds_data()
{
    QTest::addColumn<QString>("run"); // as the help names it

    QTest::newRow("the windows") << "the shown panel was closed";
    QTest::newRow("the card check") << "the card check";
    QTest::newRow("--direction") << "--direction";
    QTest::newRow("--set") << "--set";
    QTest::newRow("a watch") << "a watch";
}

// Each run that an ending signal ends with 128 + N is named in that status's entry.
void TestOptions::helpSaysWhatASignalEnds()
{
    QFETCH(QString, run);

    const QString flowing = helpText().simplified();
    const qsizetype entry = flowing.indexOf(QStringLiteral(" 128+N "));
    QVERIFY(entry >= 0);
    QVERIFY2(flowing.mid(entry).contains(run), qPrintable(flowing.mid(entry)));
}

void TestOptions::programAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // DISPLAY, with QT_QPA_PLATFORM unset
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // a regular expression over stdout + stderr

    QTest::newRow("help lists every option") << QStringList{"--help"} << "" << 0
        << "(?s)--device.*--trace.*--vcd.*--help.*--version";
    QTest::newRow("version") << QStringList{"-v"} << "" << 0 << "^zoblet-dio \\d+\\.\\d+\\.\\d+\\n$";
    QTest::newRow("bad option: one line, status 2") << QStringList{"--bogus"} << "" << 2
        << "^zoblet-dio: unknown option 'bogus' \\(see --help\\)\\n$";
    QTest::newRow("a stray word with a newline: one line") << QStringList{"a\nb"} << "" << 2
        << "^zoblet-dio: unexpected argument 'a\\\\x0ab' \\(see --help\\)\\n$";
    QTest::newRow("no display set") << QStringList() << "" << 1
        << "^zoblet-dio: cannot reach a graphical display \\(DISPLAY is not set\\); "
           "for a headless check run it under xvfb-run\\n$";
    QTest::newRow("display without a server") << QStringList() << ":987" << 1
        << "^zoblet-dio: cannot reach a graphical display \\(no X server answers on DISPLAY :987\\).*xvfb-run\\n$";

    // The card check runs without any display.
    QTest::newRow("--check-card on the simulated card") << QStringList{"--check-card"} << "" << 0
        << "(?s)^Loopback check of the simulated card, a cable joining line n of CN1 to line n of CN2\\n\\n"
           "Connector  Port   Bit  Channel  Result\\n"
           "CN1        0 \\(A\\)  0    0        passes\\n.*"
           "CN2        5 \\(C\\)  7    47       passes\\n"
           "All 48 lines pass\\.\\n$";
    QTest::newRow("--check-card --trace -: every call under its name") << QStringList{"--check-card", "--trace", "-"}
        << ":987" << 0
        << "(?s)^time_s,window,call,arg1,arg2,result,value\\n[0-9.]+,checkCard,OpenDevice,,,1,\\n"
           "[0-9.]+,checkCard,ConfigureDigitalPorts,0,155,1,\\n.*"
           "[0-9.]+,checkCard,ReadDigitalPort,5,,1,127\\n.*All 48 lines pass\\.\\n$";
    QTest::newRow("--check-card --yes on a missing card: status 3") << QStringList{"--check-card", "--yes", "-d", "/dev/comedi97"}
        << "" << 3
        << "^zoblet-dio: /dev/comedi97: cannot open: No such file or directory; the check did not run\\n$";
    QTest::newRow("--check-card --yes on a file that is no card: one line, status 3")
        << QStringList{"--check-card", "--yes", "-d", "/dev/null"} << "" << 3
        << "^zoblet-dio: /dev/null: cannot open: Inappropriate ioctl for device; the check did not run\\n$";
    QTest::newRow("--check-card on a real card without a terminal: refused") << QStringList{"--check-card", "-d", "/dev/comedi97"}
        << "" << 2
        << "^zoblet-dio: the check drives every line of /dev/comedi97 as an output, .* may switch its relays or "
           "turn its motor\\. Refused without a terminal to confirm on: add --yes to run it anyway\\.\\n$";
    QTest::newRow("--yes without --check-card") << QStringList{"--yes"} << "" << 2
        << "^zoblet-dio: option --yes goes with --check-card, --direction, --set or --interactive only\\n$";
    // The line commands run without any display too.
    QTest::newRow("a set read back through the simulated card's cable")
        << QStringList{"--direction", "CN1.PA=out", "--set", "CN1.PA=0x5a", "--get", "CN2.PA"} << "" << 0 << "^0x5a\\n$";
    QTest::newRow("--get --trace -: the calls under commandLine, the card opened as it is")
        << QStringList{"--get", "CN2.PB", "--trace", "-"} << "" << 0
        << "^time_s,window,call,arg1,arg2,result,value\\n[0-9.]+,commandLine,OpenDeviceAsIs,,,1,\\n"
           "[0-9.]+,commandLine,ReadDigitalLines,1,,1,0\\n0x00\\n$";
    QTest::newRow("a line named wrongly: one line, status 2") << QStringList{"--get", "CN1.PA", "CN1.PA8"} << "" << 2
        << "^zoblet-dio: option --get: \"CN1\\.PA8\" is out of range: a port's bits are 0-7\\n$";
    QTest::newRow("a set of an input: one line, status 2") << QStringList{"--set", "CN1.PB3=1"} << "" << 2
        << "^zoblet-dio: cannot set CN1\\.PB3: it is an input; add --direction CN1\\.PB=out to make it an output\\n$";
    QTest::newRow("a missing names file: one line, status 2") << QStringList{"--names", "/nonexistent/jig.names", "--get", "0"}
        << "" << 2 << "^zoblet-dio: /nonexistent/jig\\.names: cannot read the names: No such file or directory\\n$";
    QTest::newRow("--get on a missing card: status 3") << QStringList{"-d", "/dev/comedi97", "--get", "CN1.PA"} << "" << 3
        << "^zoblet-dio: /dev/comedi97: cannot open: No such file or directory; nothing was done\\n$";
    QTest::newRow("--set on a file that is no card: status 3")
        << QStringList{"-d", "/dev/null", "--set", "CN1.PA=1"} << "" << 3
        << "^zoblet-dio: /dev/null: cannot open: Inappropriate ioctl for device; nothing was done\\n$";
    QTest::newRow("--check-card --repeat 3 --report tap -: only the report, on standard output")
        << QStringList{"--check-card", "--repeat", "3", "--report", "tap", "-"} << "" << 0
        << "^TAP version 13\\n# Loopback check of the simulated card, run 3 times\\n1\\.\\.48\\n"
           "ok 1 - CN1\\.PA0 \\(CN1 port 0 \\(A\\) bit 0, channel 0\\): passes\\n(ok .*\\n){46}"
           "ok 48 - CN2\\.PC7 \\(CN2 port 5 \\(C\\) bit 7, channel 47\\): passes\\n$";
    QTest::newRow("--report in a missing folder: one line, status 1")
        << QStringList{"--check-card", "--report", "junit", "/nonexistent/r.xml"} << "" << 1
        << "^zoblet-dio: /nonexistent/r\\.xml: cannot write the report: No such file or directory\\n$";
    QTest::newRow("--repeat 0: one line, status 2") << QStringList{"--check-card", "--repeat", "0"} << "" << 2
        << "^zoblet-dio: option --repeat needs a number of runs, 1 or more, not '0'\\n$";
}

void TestOptions::programAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, status);
    QFETCH(QString, output);

    ChildProcess program;
    program.environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    program.environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    program.environment.insert(QStringLiteral("DISPLAY"), display);
    program.standardErrorTo = ChildProcess::Output::IntoStandardOutput;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), arguments));
    QVERIFY(program.finish());
    const QString said = QString::fromLocal8Bit(withoutOwnCardNote(program.standardOutput()));
    QCOMPARE(program.exitCode(), status);
    QVERIFY2(QRegularExpression(output).match(said).hasMatch(), qPrintable(said));
}

void TestOptions::answerThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("output"); // "/dev/full", "size limit" (a file), "reader gone" (a pipe) or
                                         // "closed", with a trace to a file
    QTest::addColumn<QString>("line");

    const QString full = QStringLiteral("zoblet-dio: standard output: cannot write: No space left on device");
    const QString tooLarge = QStringLiteral("zoblet-dio: standard output: cannot write: File too large");
    const QString readerGone = QStringLiteral("zoblet-dio: standard output: cannot write: Broken pipe");
    QTest::newRow("help, full disk") << QStringList{"--help"} << "/dev/full" << full;
    QTest::newRow("version, full disk") << QStringList{"--version"} << "/dev/full" << full;
    QTest::newRow("check report, full disk") << QStringList{"--check-card"} << "/dev/full" << full;
    QTest::newRow("help, file size limit") << QStringList{"-h"} << "size limit" << tooLarge;
    QTest::newRow("check report, file size limit") << QStringList{"--check-card"} << "size limit" << tooLarge;
    QTest::newRow("help, reader gone") << QStringList{"--help"} << "reader gone" << readerGone;
    QTest::newRow("version, reader gone") << QStringList{"-v"} << "reader gone" << readerGone;
    QTest::newRow("check report, reader gone") << QStringList{"--check-card"} << "reader gone" << readerGone;
    const QString closed = QStringLiteral("zoblet-dio: standard output: cannot write: Bad file descriptor");
    QTest::newRow("version, standard output closed") << QStringList{"--version"} << "closed" << closed;
    QTest::newRow("check report, standard output closed") << QStringList{"--check-card"} << "closed" << closed;
}

// Status 1 and one line, as GNU tools do, rather than a status 0 for an answer that was lost.
void TestOptions::answerThatCannotBeWrittenFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, output);
    QFETCH(QString, line);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChildProcess program;
    program.beforeRunning = defaultSignals;
    if (output == QLatin1String("/dev/full")) {
        program.standardOutputTo = ChildProcess::Output::File;
        program.outputFile = output;
    } else if (output == QLatin1String("size limit")) {
        program.standardOutputTo = ChildProcess::Output::File;
        program.outputFile = dir.filePath(QStringLiteral("limited"));
        program.beforeRunning = [] {
            defaultSignals();
            limitFileSize(SizeLimit);
        };
    } else if (output == QLatin1String("closed")) {
        program.standardOutputTo = ChildProcess::Output::Closed;
    } else {
        program.standardOutputTo = ChildProcess::Output::PipeWithoutReader;
    }
    // A file that the program opens must not take a closed standard output's number, or the
    // answer would go into it.
    const QString tracePath = dir.filePath(QStringLiteral("calls.csv"));
    if (output == QLatin1String("closed"))
        arguments << QStringLiteral("--trace") << tracePath;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), arguments));
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(withoutOwnCardNote(program.standardError())), line + QLatin1Char('\n'));
    QFile trace(tracePath);
    if (trace.open(QIODevice::ReadOnly)) {
        const QByteArray traced = trace.readAll();
        QVERIFY(!traced.contains("passes") && !traced.contains("Loopback check"));
    }
}

void TestOptions::pathsAreTakenByteForByte_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("errors");
    QTest::addColumn<QByteArray>("created"); // a file that the program writes, or nothing
    QTest::addColumn<QByteArray>("untouched"); // a file there before, that keeps what it holds

    const QByteArray replaced = "\xef\xbf\xbd"; // U+FFFD, what text would make of a byte that is not UTF-8
    QTest::newRow("--trace to a name with byte 0xff")
        << QList<QByteArray>{"--check-card", "--trace", "t\xff.csv"} << 0 << QByteArray()
        << QByteArray("t\xff.csv") << "t" + replaced + ".csv";
    QTest::newRow("--vcd to a name with byte 0xff")
        << QList<QByteArray>{"--check-card", "--vcd", "l\xff.vcd"} << 0 << QByteArray()
        << QByteArray("l\xff.vcd") << "l" + replaced + ".vcd";
    QTest::newRow("--trace in a missing folder named with byte 0xff")
        << QList<QByteArray>{"--check-card", "--trace", "no\xff/t.csv"} << 1
        << QByteArray("zoblet-dio: no\\xff/t.csv: cannot write the trace: No such file or directory\n")
        << QByteArray() << QByteArray();
    QTest::newRow("--vcd in a missing folder named with a newline")
        << QList<QByteArray>{"--check-card", "--vcd", "no\nline/l.vcd"} << 1
        << QByteArray("zoblet-dio: no\\x0aline/l.vcd: cannot record the lines: No such file or directory\n")
        << QByteArray() << QByteArray();
    // Opened as named, the file answers as a file that is no card does.
    QTest::newRow("-d a file named with byte 0xe9")
        << QList<QByteArray>{"--check-card", "--yes", "-d", "card\xe9"} << 3
        << QByteArray("zoblet-dio: card\\xe9: cannot open: Inappropriate ioctl for device; the check did not run\n")
        << QByteArray() << QByteArray("card\xe9");
    QTest::newRow("-d a missing card named with a newline and a tab")
        << QList<QByteArray>{"--check-card", "--yes", "-d", "comedi\n\t9"} << 3
        << QByteArray("zoblet-dio: comedi\\x0a\\x099: cannot open: No such file or directory; the check did not "
                      "run\n")
        << QByteArray() << QByteArray();
    QTest::newRow("-d a missing card named in UTF-8, with a backslash and a newline last")
        << QList<QByteArray>{"--check-card", "--yes", "-d", "carte\xc3\xa9\\0\n"} << 3
        << QByteArray("zoblet-dio: carte\xc3\xa9\\\\0\\x0a: cannot open: No such file or directory; the check "
                      "did not run\n")
        << QByteArray() << QByteArray();
    QTest::newRow("the question names the card as its bytes")
        << QList<QByteArray>{"--check-card", "-d", "card\xe9\n"} << 2
        << QByteArray("zoblet-dio: the check drives every line of card\\xe9\\x0a as an output, CN1's and then CN2's, "
                      "and expects a loopback cable joining CN1 to CN2; any other board plugged in may switch its "
                      "relays or turn its motor. Refused without a terminal to confirm on: add --yes to run it "
                      "anyway.\n")
        << QByteArray() << QByteArray();
}

// Run in a folder of the test's own, where the names are relative.
void TestOptions::pathsAreTakenByteForByte()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, status);
    QFETCH(QByteArray, errors);
    QFETCH(QByteArray, created);
    QFETCH(QByteArray, untouched);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path()) + '/';
    // QTemporaryDir takes the names in it as text, and so cannot remove these.
    const auto removeNamedFiles = qScopeGuard([&] {
        for (const QByteArray &name : {created, untouched}) {
            if (!name.isEmpty())
                ::unlink((folder + name).constData());
        }
    });
    const QByteArray kept("kept\n");
    if (!untouched.isEmpty())
        writeFile(folder + untouched, kept);
    ChildProcess program;
    program.workingDirectory = dir.path();
    QVERIFY(program.startWithBytes(QStringLiteral(ZOBLET_DIO), arguments));
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), status);
    QCOMPARE(withoutOwnCardNote(program.standardError()), errors);
    if (!untouched.isEmpty())
        QCOMPARE(readFile(folder + untouched), kept);
    if (!created.isEmpty())
        QVERIFY(!readFile(folder + created).isEmpty());
}

QTEST_APPLESS_MAIN(TestOptions)
#include "tst_options.moc"
