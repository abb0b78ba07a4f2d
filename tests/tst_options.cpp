// The command line: parsing, and what the program says and returns for help, version, bad
// options, a missing display and the card check, which needs no display.

#include "options.h"

#include <QProcess>
#include <QtTest>

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void checkCardOptions_data();
    void checkCardOptions();
    void vcdOption_data();
    void vcdOption();
    void helpShowsEveryOptionWhole();
    void programAnswers_data();
    void programAnswers();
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
                                 << "option --yes goes with --check-card only";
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
    QTest::newRow("vcd empty") << QStringList{"--vcd="} << "" << "option --vcd needs a file name";
    QTest::newRow("vcd to standard output") << QStringList{"--vcd", "-"} << ""
                                            << "option --vcd needs a file name: the record cannot go to "
                                               "standard output (./- names a file called -)";
    QTest::newRow("vcd to a file called -") << QStringList{"--vcd", "./-"} << "./-" << "";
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
    for (const ExitStatus &exit : exitStatuses())
        QVERIFY2(flowing.contains(QStringLiteral("%1 %2").arg(exit.status).arg(exit.meaning)), qPrintable(exit.meaning));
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
        << "^zoblet-dio: /dev/comedi97: cannot open: No such file or directory\\n"
           "zoblet-dio: /dev/comedi97: the card did not open; the check did not run\\n$";
    QTest::newRow("--check-card on a real card without a terminal: refused") << QStringList{"--check-card", "-d", "/dev/comedi97"}
        << "" << 2
        << "^zoblet-dio: the check drives every line of /dev/comedi97 as an output, .* may switch its relays or "
           "turn its motor\\. Refused without a terminal to confirm on: add --yes to run it anyway\\.\\n$";
    QTest::newRow("--yes without --check-card") << QStringList{"--yes"} << "" << 2
        << "^zoblet-dio: option --yes goes with --check-card only\\n$";
}

void TestOptions::programAnswers()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, display);
    QFETCH(int, status);
    QFETCH(QString, output);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(ZOBLET_DIO), arguments);
    QVERIFY(program.waitForFinished(20000));
    const QString said = QString::fromLocal8Bit(program.readAll());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    QVERIFY2(QRegularExpression(output).match(said).hasMatch(), qPrintable(said));
}

QTEST_APPLESS_MAIN(TestOptions)
#include "tst_options.moc"
