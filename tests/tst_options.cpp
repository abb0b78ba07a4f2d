// The command line: parsing, and what the program says and returns for help, version, bad
// options and a missing display.

#include "options.h"

#include <QProcess>
#include <QtTest>

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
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
    QTest::newRow("--device=/dev/comedi0") << QStringList{"--device=/dev/comedi0"} << run << "/dev/comedi0" << "" << "";
    QTest::newRow("--device /dev/comedi12 --trace -") << QStringList{"--device", "/dev/comedi12", "--trace", "-"}
                                                     << run << "/dev/comedi12" << "-" << "";
    QTest::newRow("--trace file") << QStringList{"--trace", "/tmp/calls.csv"} << run << "sim" << "/tmp/calls.csv" << "";
    QTest::newRow("-h") << QStringList{"-h"} << int(Options::Action::Help) << "sim" << "" << "";
    QTest::newRow("--version") << QStringList{"--version"} << int(Options::Action::Version) << "sim" << "" << "";
    QTest::newRow("unknown option") << QStringList{"--fast"} << fail << "sim" << ""
                                    << "unknown option '--fast' (see --help)";
    QTest::newRow("a stray word") << QStringList{"sim"} << fail << "sim" << ""
                                  << "unknown option 'sim' (see --help)";
    QTest::newRow("device missing") << QStringList{"--device"} << fail << "sim" << ""
                                    << "option --device needs a device: sim or /dev/comediN";
    QTest::newRow("another device file") << QStringList{"-d", "/etc/passwd"} << fail << "sim" << ""
                                         << "unknown device '/etc/passwd': use sim or /dev/comediN";
    QTest::newRow("trace missing") << QStringList{"--trace"} << fail << "sim" << ""
                                   << "option --trace needs a file name, or - for standard output";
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

void TestOptions::programAnswers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("display"); // DISPLAY, with QT_QPA_PLATFORM unset
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("output"); // a regular expression over stdout + stderr

    QTest::newRow("help lists every option") << QStringList{"--help"} << "" << 0
        << "(?s)--device.*--trace.*--help.*--version";
    QTest::newRow("version") << QStringList{"-v"} << "" << 0 << "^zoblet-dio \\d+\\.\\d+\\.\\d+\\n$";
    QTest::newRow("bad option: one line, status 2") << QStringList{"--bogus"} << "" << 2
        << "^zoblet-dio: unknown option '--bogus' \\(see --help\\)\\n$";
    QTest::newRow("no display set") << QStringList() << "" << 1
        << "^zoblet-dio: cannot reach a graphical display \\(DISPLAY is not set\\); "
           "for a headless check run it under xvfb-run\\n$";
    QTest::newRow("display without a server") << QStringList() << ":987" << 1
        << "^zoblet-dio: cannot reach a graphical display \\(no X server answers on DISPLAY :987\\).*xvfb-run\\n$";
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
