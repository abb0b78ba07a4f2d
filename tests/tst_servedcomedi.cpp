// Unmodified programs that use comedilib, run with zoblet-dio --run on the card that a zoblet-dio
// --serve serves: comedilib's own demo programs (their lines read back with --get, and the
// bits that sender clocks out read back from the server's trace), a script of Debian's Python
// binding, and calls whose answers programs rely on: the 8255's direction groups and its
// clearing of the latches, locks, a call that the card does not answer, other device paths that
// reach comedilib itself, errors as comedi_perror prints them, a server that has gone. Below
// them, that every function of comedilib that takes a device is answered by the library.

#include "tests/support/childprocess.h"
#include "tests/support/filecontents.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <dlfcn.h>
#include <signal.h>

#include <memory>
#include <numeric>
#include <optional>
#include <set>

namespace {

const QString Demos = QStringLiteral(COMEDI_DEMOS);

// What a program did: its exit status and what it wrote.
struct Ran {
    int status = -1;
    QByteArray output;
    QByteArray error;
};

// A program's run and what it should write.
struct Step {
    QStringList program;
    QByteArray output;
    QByteArray error = {};
    int status = 0;
};

// The lines that zoblet-dio --run writes itself, around the program's own.
QByteArray withoutRunsOwnLines(const QByteArray &error)
{
    QByteArray programs;
    for (const QByteArray &line : error.split('\n')) {
        if (!line.isEmpty() && !line.contains(" runs on the simulated card that zoblet-dio (process "))
            programs += line + '\n';
    }
    return programs;
}

// The names of the functions that a shared library defines, without their versions.
std::set<QByteArray> definedFunctions(const QString &library)
{
    QProcess nm;
    nm.start(QStringLiteral(NM), {QStringLiteral("--dynamic"), QStringLiteral("--defined-only"), library});
    if (!nm.waitForFinished() || nm.exitCode() != 0)
        qFatal("nm cannot read %s", qPrintable(library));
    std::set<QByteArray> names;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() == 3 && fields[1] == "T")
            names.insert(fields[2].split('@').first());
    }
    return names;
}

// The file of comedilib that this machine's programs load.
QString comedilibFile()
{
    void *comedilib = ::dlopen("libcomedi.so.0", RTLD_NOW | RTLD_LOCAL);
    Dl_info info{};
    if (!comedilib || !::dladdr(::dlsym(comedilib, "comedi_open"), &info))
        qFatal("comedilib cannot be loaded");
    return QString::fromLocal8Bit(info.dli_fname);
}

} // namespace

Q_DECLARE_METATYPE(Step)

class ServedComediTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void comedilibsDemosDriveTheCard_data();
    void comedilibsDemosDriveTheCard();
    void boardInfoFindsTwo8255sAndNamesWhatIsNotAnsweredOnce();
    void senderClocksOutEveryByteThroughInstructionLists();
    void pythonBindingMakesPortAAnOutputAndWritesIt();
    void callsAnswerAsOnTheKernels8255Driver_data();
    void callsAnswerAsOnTheKernels8255Driver();
    void aServerThatHasGoneFailsTheNextCall();
    void withNobodyServingOpenFailsSayingWhy();
    void everyFunctionOfComedilibOnADeviceIsAnswered();

private:
    std::unique_ptr<ChildProcess> child();
    Ran finished(ChildProcess &process);
    // PROGRAM run with zoblet-dio --run, with `runOptions` before --run.
    Ran run(const QStringList &program, const QStringList &runOptions = {});
    Ran python(const QByteArray &code, const QStringList &runOptions = {});
    // What zoblet-dio --get prints for `names`.
    QByteArray get(const QStringList &names);
    // The calls of the server's trace that the programs named `name` made: "call,arg1,arg2,result,value".
    QList<QByteArray> tracedCallsOf(const QByteArray &name);

    std::optional<QTemporaryDir> m_runtime;
    std::unique_ptr<ChildProcess> m_server;
    QString m_trace;
};

void ServedComediTest::init()
{
    m_runtime.emplace();
    QVERIFY(m_runtime->isValid());
    m_trace = m_runtime->filePath(QStringLiteral("calls.csv"));
    m_server = child();
    QVERIFY(m_server->start(QStringLiteral(ZOBLET_DIO), {QStringLiteral("--serve"), QStringLiteral("--trace"), m_trace}));
    QVERIFY2(m_server->waitForStandardError("until ended"), m_server->standardError().constData());
}

void ServedComediTest::cleanup()
{
    if (m_server->running()) {
        m_server->signal(SIGTERM);
        QVERIFY(m_server->finish());
    }
    m_server.reset();
    m_runtime.reset();
}

std::unique_ptr<ChildProcess> ServedComediTest::child()
{
    auto process = std::make_unique<ChildProcess>();
    process->environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime->path());
    process->environment.remove(QStringLiteral("ZOBLET_DIO_SOCKET"));
    process->environment.remove(QStringLiteral("ZOBLET_DIO_DEVICE"));
    process->environment.remove(QStringLiteral("LD_PRELOAD"));
    return process;
}

Ran ServedComediTest::finished(ChildProcess &process)
{
    if (!process.finish())
        qFatal("a program did not end: %s", process.standardError().constData());
    return {process.exitCode(), process.standardOutput(), withoutRunsOwnLines(process.standardError())};
}

Ran ServedComediTest::run(const QStringList &program, const QStringList &runOptions)
{
    std::unique_ptr<ChildProcess> process = child();
    if (!process->start(QStringLiteral(ZOBLET_DIO), runOptions + QStringList{QStringLiteral("--run")} + program))
        qFatal("cannot start zoblet-dio");
    return finished(*process);
}

// The code runs after `c` is comedilib's binding and `dev` the device that --run chose, opened.
Ran ServedComediTest::python(const QByteArray &code, const QStringList &runOptions)
{
    const QByteArray prelude = "import os, sys\n"
                               "from comedi import comedi as c\n"
                               "dev = c.comedi_open(os.environ['ZOBLET_DIO_DEVICE'])\n";
    return run({QStringLiteral(PYTHON), QStringLiteral("-c"), QString::fromUtf8(prelude + code)}, runOptions);
}

QByteArray ServedComediTest::get(const QStringList &names)
{
    std::unique_ptr<ChildProcess> process = child();
    QStringList arguments;
    for (const QString &name : names)
        arguments << QStringLiteral("--get") << name;
    if (!process->start(QStringLiteral(ZOBLET_DIO), arguments))
        qFatal("cannot start zoblet-dio");
    const Ran got = finished(*process);
    if (got.status != 0)
        qFatal("--get failed: %s", got.error.constData());
    return got.output;
}

QList<QByteArray> ServedComediTest::tracedCallsOf(const QByteArray &name)
{
    const QRegularExpression row(QStringLiteral("^[0-9.]+,client:[0-9]+:%1,(.*)$").arg(QRegularExpression::escape(name)));
    QList<QByteArray> calls;
    for (const QByteArray &line : fileContents(m_trace).split('\n')) {
        const QRegularExpressionMatch match = row.match(QString::fromUtf8(line));
        if (match.hasMatch())
            calls << match.captured(1).toUtf8();
    }
    return calls;
}

void ServedComediTest::comedilibsDemosDriveTheCard_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("levels");

    const QString dio = Demos + "/dio", inp = Demos + "/inp", outp = Demos + "/outp";
    QTest::newRow("dio makes CN1.PA an output, outp sets PA3, which the cable carries to CN2.PA3")
        << QList<Step>{{{dio, "-s", "0", "-c", "3", "1"}, "configuring pin 3 on subdevice 0 for output.\n"},
                       {{outp, "-s", "0", "-c", "3", "1"}, "1\n"}}
        << QStringList{"CN1.PA", "CN2.PA"} << QByteArray("0x08\n0x08\n");
    QTest::newRow("inp reads on CN1.PB1 what outp drives on CN2.PB1")
        << QList<Step>{{{dio, "-s", "1", "-c", "12", "1"}, "configuring pin 12 on subdevice 1 for output.\n"},
                       {{outp, "-s", "1", "-c", "9", "1"}, "1\n"},
                       {{inp, "-s", "0", "-c", "9"}, "1\n"}}
        << QStringList{"CN1.PB", "CN2.PB"} << QByteArray("0x02\n0x02\n");
    // Were CN1.PA still an output, inp would read its latch, 0.
    QTest::newRow("dio makes a line of an output port an input: the whole port reads what CN2 drives")
        << QList<Step>{{{dio, "-s", "0", "-c", "0", "1"}, "configuring pin 0 on subdevice 0 for output.\n"},
                       {{dio, "-s", "0", "-c", "5", "0"}, "configuring pin 5 on subdevice 0 for input.\n"},
                       {{dio, "-s", "1", "-c", "2", "1"}, "configuring pin 2 on subdevice 1 for output.\n"},
                       {{outp, "-s", "1", "-c", "7", "1"}, "1\n"},
                       {{inp, "-s", "0", "-c", "7"}, "1\n"}}
        << QStringList{"CN1.PA"} << QByteArray("0x80\n");
    QTest::newRow("outp on a channel past the 24th fails as on comedilib")
        << QList<Step>{{{outp, "-s", "0", "-c", "24", "1"}, "", "/dev/comedi0: Invalid channel\n", 255}}
        << QStringList{"CN1.PA", "CN1.PB", "CN1.PC"} << QByteArray("0x00\n0x00\n0x00\n");
    QTest::newRow("inp on a third subdevice fails as on comedilib")
        << QList<Step>{{{inp, "-s", "2", "-c", "0"}, "", "/dev/comedi0: Invalid subdevice\n", 255}}
        << QStringList{"CN1.PA"} << QByteArray("0x00\n");
}

void ServedComediTest::comedilibsDemosDriveTheCard()
{
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, levels);

    for (const Step &step : steps) {
        const Ran ran = run(step.program);
        QCOMPARE(ran.output, step.output);
        QCOMPARE(ran.error, step.error);
        QCOMPARE(ran.status, step.status);
    }
    QCOMPARE(get(lines), levels);
}

void ServedComediTest::boardInfoFindsTwo8255sAndNamesWhatIsNotAnsweredOnce()
{
    // As comedilib's board_info shows a card of two 8255s on the kernel's driver, but for the
    // names of the driver and the board.
    QByteArray subdevices;
    for (const char *subdevice : {"0", "1"}) {
        subdevices += QByteArray("subdevice ") + subdevice + ":\n"
                      "  type: 5 (digital I/O)\n"
                      "  flags: 0x00030000\n"
                      "  number of channels: 24\n"
                      "  max data value: 1\n"
                      "  ranges:\n"
                      "    all chans: [0,5]\n"
                      "  command:\n"
                      "    not supported\n";
    }
    const Ran ran = run({Demos + "/board_info"});
    QCOMPARE(ran.output, "overall info:\n"
                         "  version code: 0x00074c\n"
                         "  driver name: zoblet_dio_sim\n"
                         "  board name: zoblet-dio simulated card\n"
                         "  number of subdevices: 2\n"
                         + subdevices);
    // Asked of both subdevices, named once.
    QCOMPARE(ran.error, QByteArray("zoblet-dio: comedi_get_cmd_src_mask is not answered by the simulated card\n"));
    QCOMPARE(ran.status, 0);
}

void ServedComediTest::senderClocksOutEveryByteThroughInstructionLists()
{
    const Ran ran = run({Demos + "/sender", "-s", "0"});
    QCOMPARE(ran.output, QByteArray("configuring pin 1 for output...\nconfiguring pin 0 for output...\n"));
    QCOMPARE(ran.error, QByteArray());
    QCOMPARE(ran.status, 0);

    // Each byte, most significant bit first, as the data line (PA1) stands at the clock's (PA0)
    // rising edges.
    QList<int> bytes;
    int bits = 0, byte = 0;
    bool clock = false;
    for (const QByteArray &call : tracedCallsOf("sender")) {
        const QList<QByteArray> fields = call.split(',');
        if (fields[0] != "WriteDigitalPort" || fields[1] != "0")
            continue;
        const int value = fields[2].toInt();
        const bool rising = !clock && (value & 1);
        clock = value & 1;
        if (!rising)
            continue;
        byte = byte << 1 | (value >> 1 & 1);
        if (++bits % 8 == 0) {
            bytes << byte;
            byte = 0;
        }
    }
    QList<int> all(256);
    std::iota(all.begin(), all.end(), 0);
    QCOMPARE(bytes, all);
    // The last bit of 0xff left on the data line, the clock low.
    QCOMPARE(get({"CN1.PA", "CN2.PA"}), QByteArray("0x02\n0x02\n"));
}

void ServedComediTest::pythonBindingMakesPortAAnOutputAndWritesIt()
{
    const Ran ran = run({QStringLiteral(PYTHON), QStringLiteral(WRITE_PORT_A)});
    QCOMPARE(ran.error, QByteArray());
    QCOMPARE(ran.output, QByteArray("0x5a\n"));
    QCOMPARE(ran.status, 0);
    QCOMPARE(get({"CN1.PA", "CN2.PA"}), QByteArray("0x5a\n0x5a\n"));

    const QList<QByteArray> calls = tracedCallsOf("python3");
    // Port A made an output: the chip's inputs of after its reset (0x9b) but for port A.
    QVERIFY2(calls.contains("ConfigureDigitalPorts,0,139,1,"), calls.join('\n').constData());
    QVERIFY2(calls.contains("WriteDigitalPort,0,90,1,"), calls.join('\n').constData());
}

void ServedComediTest::callsAnswerAsOnTheKernels8255Driver_data()
{
    QTest::addColumn<QStringList>("runOptions");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");

    // COMEDI_INPUT is 0, COMEDI_OUTPUT 1.
    QTest::newRow("one line's direction sets its port's")
        << QStringList() << QByteArray("print(c.comedi_dio_config(dev, 0, 12, c.COMEDI_OUTPUT))\n"
                                       "print([c.comedi_dio_get_config(dev, 0, ch)[1] for ch in (0, 7, 8, 15, 16)])\n")
        << QByteArray("0\n[0, 0, 1, 1, 0]\n") << QByteArray();
    QTest::newRow("port C's halves have a direction each")
        << QStringList() << QByteArray("print(c.comedi_dio_config(dev, 1, 21, c.COMEDI_OUTPUT))\n"
                                       "print([c.comedi_dio_get_config(dev, 1, ch)[1] for ch in (15, 16, 19, 20, 23)])\n"
                                       "print(c.comedi_dio_config(dev, 1, 22, c.COMEDI_INPUT))\n"
                                       "print(c.comedi_dio_get_config(dev, 1, 20))\n")
        << QByteArray("0\n[0, 0, 0, 1, 1]\n0\n[0, 0]\n") << QByteArray();
    QTest::newRow("a group's direction set clears the chip's latches, as its mode-set word does")
        << QStringList() << QByteArray("c.comedi_dio_config(dev, 0, 0, c.COMEDI_OUTPUT)\n"
                                       "print(hex(c.comedi_dio_bitfield2(dev, 0, 0xff, 0x5a, 0)[1]))\n"
                                       "c.comedi_dio_config(dev, 0, 8, c.COMEDI_OUTPUT)\n"
                                       "print(hex(c.comedi_dio_bitfield2(dev, 0, 0, 0, 0)[1]))\n"
                                       "print(hex(c.comedi_dio_bitfield2(dev, 1, 0, 0, 0)[1]))\n")
        << QByteArray("0x5a\n0x0\n0x0\n") << QByteArray();
    QTest::newRow("bits counted from a base channel, and reads and writes of one")
        << QStringList() << QByteArray("c.comedi_dio_config(dev, 0, 8, c.COMEDI_OUTPUT)\n"
                                       "print(hex(c.comedi_dio_bitfield2(dev, 0, 0xf, 0x5, 8)[1]))\n"
                                       "print(c.comedi_dio_read(dev, 1, 10), c.comedi_data_read(dev, 1, 9, 0, 0))\n"
                                       "print(c.comedi_dio_write(dev, 0, 9, 1), c.comedi_data_write(dev, 0, 10, 0, 0, 1))\n"
                                       "print(hex(c.comedi_dio_bitfield(dev, 1, 0, 0)[1]))\n")
        << QByteArray("0x5\n[1, 1] [1, 0]\n1 1\n0x700\n") << QByteArray();
    QTest::newRow("a lock that another handle holds")
        << QStringList() << QByteArray("other = c.comedi_open('/dev/comedi0')\n"
                                       "print(c.comedi_lock(dev, 0), c.comedi_lock(other, 0))\n"
                                       "c.comedi_perror('comedi_lock')\n"
                                       "print(c.comedi_dio_write(other, 0, 0, 1))\n"
                                       "c.comedi_perror('comedi_dio_write')\n"
                                       "print(c.comedi_unlock(other, 0))\n"
                                       "c.comedi_perror('comedi_unlock')\n"
                                       "print(c.comedi_lock(other, 1))\n")
        << QByteArray("0 -1\n-1\n-1\n0\n")
        << QByteArray("comedi_lock: Device or resource busy\ncomedi_dio_write: Permission denied\n"
                      "comedi_unlock: Permission denied\n");
    QTest::newRow("a lock taken twice, shown in the flags, let go by the handle's close")
        << QStringList() << QByteArray("print(c.comedi_lock(dev, 0), c.comedi_lock(dev, 0))\n"
                                       "c.comedi_perror('comedi_lock')\n"
                                       "print(hex(c.comedi_get_subdevice_flags(dev, 0)), hex(c.comedi_get_subdevice_flags(dev, 1)))\n"
                                       "c.comedi_close(dev)\n"
                                       "other = c.comedi_open('/dev/comedi0')\n"
                                       "print(c.comedi_lock(other, 0))\n")
        << QByteArray("0 -1\n0x3000c 0x30000\n0\n") << QByteArray("comedi_lock: Device or resource busy\n");
    QTest::newRow("a subdevice, a channel or a base past the card's fail as on comedilib")
        << QStringList() << QByteArray("print(c.comedi_get_n_channels(dev, 2))\n"
                                       "c.comedi_perror('comedi_get_n_channels')\n"
                                       "print(c.comedi_dio_config(dev, 0, 24, c.COMEDI_OUTPUT))\n"
                                       "c.comedi_perror('comedi_dio_config')\n"
                                       "print(c.comedi_dio_bitfield2(dev, 0, 1, 1, 24)[0])\n"
                                       "c.comedi_perror('comedi_dio_bitfield2')\n"
                                       "print(c.comedi_data_write(dev, 0, 0, 0, 0, 2))\n"
                                       "c.comedi_perror('comedi_data_write')\n")
        << QByteArray("-1\n-1\n-1\n-1\n")
        << QByteArray("comedi_get_n_channels: Invalid subdevice\ncomedi_dio_config: Invalid channel\n"
                      "comedi_dio_bitfield2: Invalid argument\ncomedi_data_write: Invalid argument\n");
    QTest::newRow("a call that the card does not answer fails, named once")
        << QStringList() << QByteArray("print(c.comedi_command(dev, None), c.comedi_command(dev, None), c.comedi_poll(dev, 0))\n"
                                       "c.comedi_perror('comedi_poll')\n")
        << QByteArray("-1 -1 -1\n")
        << QByteArray("zoblet-dio: comedi_command is not answered by the simulated card\n"
                      "zoblet-dio: comedi_poll is not answered by the simulated card\n"
                      "comedi_poll: Operation not supported\n");
    QTest::newRow("another device path reaches comedilib itself, whose error follows ours")
        << QStringList() << QByteArray("c.comedi_get_n_channels(dev, 2)\n"
                                       "c.comedi_perror('ours')\n"
                                       "print(c.comedi_open('/dev/comedi9'))\n"
                                       "c.comedi_perror('/dev/comedi9')\n"
                                       "print(c.comedi_errno())\n")
        << QByteArray("None\n2\n") << QByteArray("ours: Invalid subdevice\n/dev/comedi9: No such file or directory\n");
    QTest::newRow("the device path chosen with --run-device reaches the card, /dev/comedi0 comedilib")
        << QStringList{"--run-device", "/dev/comedi1"}
        << QByteArray("print(c.comedi_get_board_name(dev))\n"
                      "print(c.comedi_open('/dev/comedi0'))\n"
                      "c.comedi_perror('/dev/comedi0')\n")
        << QByteArray("zoblet-dio simulated card\nNone\n") << QByteArray("/dev/comedi0: No such file or directory\n");
}

void ServedComediTest::callsAnswerAsOnTheKernels8255Driver()
{
    QFETCH(QStringList, runOptions);
    QFETCH(QByteArray, code);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    const Ran ran = python(code, runOptions);
    QCOMPARE(ran.error, error);
    QCOMPARE(ran.output, output);
    QCOMPARE(ran.status, 0);
}

void ServedComediTest::aServerThatHasGoneFailsTheNextCall()
{
    std::unique_ptr<ChildProcess> program = child();
    program->standardInputPiped = true;
    QVERIFY(program->start(QStringLiteral(ZOBLET_DIO),
                           {"--run", PYTHON, "-c",
                            "from comedi import comedi as c\n"
                            "import sys\n"
                            "dev = c.comedi_open('/dev/comedi0')\n"
                            "print(c.comedi_dio_read(dev, 0, 0)[0], flush=True)\n"
                            "sys.stdin.readline()\n"
                            "print(c.comedi_dio_read(dev, 0, 0)[0], c.comedi_dio_write(dev, 0, 0, 1))\n"
                            "c.comedi_perror('comedi_dio_write')\n"}));
    QVERIFY(program->waitForStandardOutput("1\n"));
    m_server->signal(SIGTERM);
    QVERIFY(m_server->finish());

    program->writeToStandardInput("\n");
    const Ran ran = finished(*program);
    QCOMPARE(ran.output, QByteArray("1\n-1 -1\n"));
    QCOMPARE(ran.error, QByteArray("comedi_dio_write: Connection reset by peer\n"));
}

void ServedComediTest::withNobodyServingOpenFailsSayingWhy()
{
    std::unique_ptr<ChildProcess> program = child();
    program->environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(STAND_IN));
    program->environment.insert(QStringLiteral("ZOBLET_DIO_SOCKET"), m_runtime->filePath(QStringLiteral("nobody")));
    QVERIFY(program->start(QStringLiteral(PYTHON), {"-c", "from comedi import comedi as c\n"
                                                          "print(c.comedi_open('/dev/comedi0'))\n"
                                                          "c.comedi_perror('/dev/comedi0')\n"}));
    const Ran ran = finished(*program);
    QCOMPARE(ran.output, QByteArray("None\n"));
    QVERIFY2(ran.error.startsWith("zoblet-dio: no zoblet-dio serves the simulated card at "), ran.error.constData());
    QVERIFY2(ran.error.endsWith("\n/dev/comedi0: No such file or directory\n"), ran.error.constData());
    QCOMPARE(ran.error.count('\n'), 2);
}

void ServedComediTest::everyFunctionOfComedilibOnADeviceIsAnswered()
{
    // comedilib's functions that take no device: the library leaves them to comedilib, but for
    // comedi_errno and comedi_perror, which tell the errors of its own calls too.
    const std::set<QByteArray> withoutADevice{
        "comedi_loglevel",       "comedi_strerror",        "comedi_set_global_oor_behavior",
        "comedi_to_phys",        "comedi_from_phys",       "comedi_sampl_to_phys",
        "comedi_sampl_from_phys", "comedi_to_physical",    "comedi_from_physical",
        "comedi_parse_calibration_file", "comedi_cleanup_calibration", "comedi_get_softcal_converter"};
    const std::set<QByteArray> answered = definedFunctions(QStringLiteral(STAND_IN));
    QStringList missing;
    for (const QByteArray &function : definedFunctions(comedilibFile())) {
        if (!withoutADevice.contains(function) && !answered.contains(function))
            missing << QString::fromUtf8(function);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(' ')));
    QVERIFY(answered.contains("comedi_open"));
}

QTEST_GUILESS_MAIN(ServedComediTest)
#include "tst_servedcomedi.moc"
