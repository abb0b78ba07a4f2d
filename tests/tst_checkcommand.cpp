// --check-card's question on a real card: what the user answers on the terminal decides
// whether the card is touched at all; the simulated card is never asked about; an ending
// signal (Ctrl-C, Ctrl-\, a hang-up, a kill) waits until the check has left the lines as inputs.

#include "checkcommand.h"
#include "trace.h"

#include <QtTest>

#include <signal.h>
#include <string.h>

#include <cstdio>

namespace {

// A terminal for the check: the user's answer as input, and what the check writes.
class FakeTerminal {
public:
    explicit FakeTerminal(const QByteArray &answer)
        : m_answer(answer),
          m_in(fmemopen(m_answer.data(), std::size_t(m_answer.size()), "r")),
          m_out(open_memstream(&m_outText, &m_outSize)),
          m_err(open_memstream(&m_errText, &m_errSize))
    {
    }

    ~FakeTerminal()
    {
        std::fclose(m_in);
        std::fclose(m_out);
        std::fclose(m_err);
        std::free(m_outText);
        std::free(m_errText);
    }

    CheckConsole console() const { return {m_in, m_out, m_err, true}; }

    QString output()
    {
        std::fflush(m_out);
        return QString::fromUtf8(m_outText, qsizetype(m_outSize));
    }

    QString errors()
    {
        std::fflush(m_err);
        return QString::fromUtf8(m_errText, qsizetype(m_errSize));
    }

private:
    QByteArray m_answer;
    std::FILE *m_in;
    char *m_outText = nullptr;
    std::size_t m_outSize = 0;
    std::FILE *m_out;
    char *m_errText = nullptr;
    std::size_t m_errSize = 0;
    std::FILE *m_err;
};

const QString Question = QStringLiteral(
    "zoblet-dio: the check drives every line of /dev/comedi97 as an output, CN1's and then CN2's, and "
    "expects a loopback cable joining CN1 to CN2; any other board plugged in may switch its relays or "
    "turn its motor.\nRun the check? [y/N] ");
const QString NotOpened = QStringLiteral("zoblet-dio: /dev/comedi97: cannot open: No such file or directory\n"
                                         "zoblet-dio: /dev/comedi97: the card did not open; the check did not run\n");

} // namespace

class TestCheckCommand : public QObject {
    Q_OBJECT

private slots:
    void theAnswerDecides_data();
    void theAnswerDecides();
    void theSimulatedCardIsNotAskedAbout();
    void endingSignalWaitsForTheEnd_data();
    void endingSignalWaitsForTheEnd();
};

// A card that does not exist shows whether the check went on to open it.
void TestCheckCommand::theAnswerDecides_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("confirmed"); // --yes
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");

    const QString notRun = Question + QStringLiteral("zoblet-dio: check not run\n");
    QTest::newRow("y") << QByteArray("y\n") << false << 3 << Question + NotOpened;
    QTest::newRow("YES") << QByteArray("YES\n") << false << 3 << Question + NotOpened;
    QTest::newRow("yes after blanks") << QByteArray("  yes\n") << false << 3 << Question + NotOpened;
    QTest::newRow("n") << QByteArray("n\n") << false << 2 << notRun;
    QTest::newRow("just Enter: no") << QByteArray("\n") << false << 2 << notRun;
    QTest::newRow("yesterday") << QByteArray("yesterday\n") << false << 2 << notRun;
    QTest::newRow("end of input") << QByteArray() << false << 2 << notRun;
    QTest::newRow("--yes asks nothing") << QByteArray("n\n") << true << 3 << NotOpened;
}

void TestCheckCommand::theAnswerDecides()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, confirmed);
    QFETCH(int, status);
    QFETCH(QString, errors);
    FakeTerminal terminal(answer);
    QCOMPARE(runCardCheck("/dev/comedi97", confirmed, nullptr, terminal.console()), status);
    QCOMPARE(terminal.errors(), errors);
    QCOMPARE(terminal.output(), QString());
}

void TestCheckCommand::theSimulatedCardIsNotAskedAbout()
{
    FakeTerminal terminal("n\n");
    QCOMPARE(runCardCheck("sim", false, nullptr, terminal.console()), 0);
    QCOMPARE(terminal.errors(), QString());
    QVERIFY(terminal.output().endsWith(QStringLiteral("All 48 lines pass.\n")));
}

namespace {

int tracedLines = 0;
int interruptingSignal = 0;
volatile sig_atomic_t linesWhenInterrupted = -1;

void noteInterruption(int)
{
    linesWhenInterrupted = tracedLines;
}

// A trace stream that counts lines and sends the interrupting signal as the first call is
// traced.
ssize_t countAndInterrupt(void *, const char *text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        tracedLines += text[i] == '\n';
    if (memmem(text, size, ",OpenDevice,", 12))
        raise(interruptingSignal);
    return ssize_t(size);
}

} // namespace

void TestCheckCommand::endingSignalWaitsForTheEnd_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCheckCommand::endingSignalWaitsForTheEnd()
{
    QFETCH(int, number);

    tracedLines = 0;
    linesWhenInterrupted = -1;
    interruptingSignal = number;
    struct sigaction noting = {};
    noting.sa_handler = noteInterruption;
    struct sigaction before = {};
    QCOMPARE(sigaction(number, &noting, &before), 0);
    std::FILE *traceStream = fopencookie(nullptr, "w", {nullptr, countAndInterrupt, nullptr, nullptr});
    setvbuf(traceStream, nullptr, _IONBF, 0);
    FakeTerminal terminal("");
    {
        dio::Trace trace(traceStream);
        QCOMPARE(runCardCheck("sim", false, &trace, terminal.console()), 0);
    }
    std::fclose(traceStream);
    sigaction(number, &before, nullptr);

    // The header, then every call down to the last, which leaves CN2 all inputs.
    QVERIFY(tracedLines > 600);
    QCOMPARE(int(linesWhenInterrupted), tracedLines);
}

QTEST_APPLESS_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"
