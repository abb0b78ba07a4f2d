// The choices kept across runs: what one run keeps the next one finds, the bench's boards and
// recordings' folder among them, paths byte for byte, and a settings file that cannot be read or
// is not one is said in one line, used for nothing and left as it was.

#include "app/argumentbytes.h"
#include "app/benchchoices.h"
#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "bench/linerecorder.h"
#include "app/rememberedchoices.h"
#include "cards/sim/simcard.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestRememberedChoices : public QObject {
    Q_OBJECT

private slots:
    void init();

    void whatOneRunKeepsTheNextFinds();
    void nothingKeptGivesTheDefaults();
    void pathsAreKeptByteForByte_data();
    void pathsAreKeptByteForByte();
    void pathsKeptAsTextByAnEarlierVersionAreRead();
    void theBenchGetsTheLastRunsBoardsAndFolder();
    void aBoardThatTheBenchDoesNotKnowIsLeftOut();
    void anUnusableFileIsSaidOnceAndLeftAsItWas_data();
    void anUnusableFileIsSaidOnceAndLeftAsItWas();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
    QStringList m_reports;
    RememberedChoices::Report m_report = [this](const QString &line) { m_reports << line; };
};

void TestRememberedChoices::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_path = m_dir->filePath(QStringLiteral("zoblet-dio.conf"));
    m_reports.clear();
}

void TestRememberedChoices::whatOneRunKeepsTheNextFinds()
{
    {
        RememberedChoices run(m_path, m_report);
        QVERIFY(run.usable());
        run.setBoard(0, QStringLiteral("16-relay output"));
        run.setBoard(1, QStringLiteral("loopback cable"));
        run.setRecordFolder(QStringLiteral("/tmp/records with spaces"));
        run.setBoard(1, QString());
    }
    RememberedChoices next(m_path, m_report);
    QCOMPARE(next.board(0), QStringLiteral("16-relay output"));
    QCOMPARE(next.board(1), QString());
    QCOMPARE(next.recordFolder(), QStringLiteral("/tmp/records with spaces"));
    QCOMPARE(m_reports, QStringList());
}

void TestRememberedChoices::nothingKeptGivesTheDefaults()
{
    RememberedChoices first(m_path, m_report);
    QVERIFY(first.usable());
    QCOMPARE(first.board(0), QString());
    QCOMPARE(first.recordFolder(), QString());
    QVERIFY(!QFile::exists(m_path));
    QCOMPARE(m_reports, QStringList());
}

void TestRememberedChoices::pathsAreKeptByteForByte_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a byte that is not UTF-8") << QByteArray("/tmp/names-\xff.lines");
    QTest::newRow("a folder named in Latin-1") << QByteArray("/home/j\xf6rg/lines \xe9t\xe9");
    QTest::newRow("UTF-8") << QByteArray("/tmp/Gr\xc3\xbc\xc3\x9f""e/names");
    QTest::newRow("outside the Basic Multilingual Plane") << QByteArray("/tmp/\xf0\x9f\x98\x80.lines");
    QTest::newRow("what the settings file quotes") << QByteArray("/tmp/a b\"c\\d=e;f,g#h[i]@j");
}

// A path that the command line gave byte for byte is found again by the next run: a byte that
// is not UTF-8 does not come back as U+FFFD. The next run reads a copy of the file, so that it
// reads what was written rather than what this process's settings still hold of it.
void TestRememberedChoices::pathsAreKeptByteForByte()
{
    QFETCH(QByteArray, bytes);
    const QString path = argumentFromBytes(bytes.toStdString());
    {
        RememberedChoices run(m_path, m_report);
        run.setNamesFile(path);
        run.setRecordFolder(path);
    }
    const QString nextRunsPath = m_dir->filePath(QStringLiteral("next-run.conf"));
    QVERIFY(QFile::copy(m_path, nextRunsPath));
    RememberedChoices next(nextRunsPath, m_report);
    QCOMPARE(QByteArray::fromStdString(argumentBytes(next.namesFile())), bytes);
    QCOMPARE(QByteArray::fromStdString(argumentBytes(next.recordFolder())), bytes);
    QCOMPARE(next.namesFile(), path);
    QCOMPARE(m_reports, QStringList());
}

void TestRememberedChoices::pathsKeptAsTextByAnEarlierVersionAreRead()
{
    {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[bench]\nrecordFolder=/tmp/records with spaces\n"
                   "[lines]\nnamesFile=/home/j\xc3\xb6rg/names.lines\n");
    }
    RememberedChoices choices(m_path, m_report);
    QCOMPARE(choices.recordFolder(), QStringLiteral("/tmp/records with spaces"));
    QCOMPARE(choices.namesFile(), QStringLiteral("/home/j\u00f6rg/names.lines"));
    QCOMPARE(m_reports, QStringList());
}

namespace {

int kindOf(const char *panel)
{
    for (std::size_t kind = 0; kind < boardKinds().size(); ++kind) {
        if (boardKinds()[kind].panel == QLatin1String(panel))
            return int(kind);
    }
    return -1;
}

} // namespace

// A panel plugs its boards in, the user puts a keypad on CN2 and records into a folder: the next
// run's bench starts with those boards and opens its file dialog in that folder.
void TestRememberedChoices::theBenchGetsTheLastRunsBoardsAndFolder()
{
    const QString recordPath = m_dir->filePath(QStringLiteral("records/run.vcd"));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("records"))));
    {
        dio::sim::SimCard card;
        BenchWindow bench(card);
        RememberedChoices choices(m_path, m_report);
        keepBenchChoices(bench, choices);
        QCOMPARE(bench.pluggedKind(0), -1);
        bench.plugBoardsFor(QStringLiteral("frm16Photo"));
        emit bench.findChild<QComboBox *>(QStringLiteral("boardCN2"))->activated(kindOf("frmKeyboard") + 1);
        bench.recorder->setFileChooser([&recordPath](QWidget *) { return recordPath; });
        bench.recorder->btnRecordClick();
        QVERIFY(bench.recorder->isRecording());
        bench.recorder->finish();
    }
    dio::sim::SimCard card;
    BenchWindow bench(card);
    RememberedChoices choices(m_path, m_report);
    keepBenchChoices(bench, choices);
    QCOMPARE(bench.pluggedKind(0), kindOf("frm16Photo"));
    QCOMPARE(bench.pluggedKind(1), kindOf("frmKeyboard"));
    QVERIFY(card.board(0) && card.board(1));
    QCOMPARE(bench.recorder->folder(), m_dir->filePath(QStringLiteral("records")));
    QCOMPARE(m_reports, QStringList());
}

void TestRememberedChoices::aBoardThatTheBenchDoesNotKnowIsLeftOut()
{
    {
        RememberedChoices earlier(m_path, m_report);
        earlier.setBoard(0, QStringLiteral("a board of a later version"));
        earlier.setBoard(1, QString());
    }
    dio::sim::SimCard card;
    BenchWindow bench(card);
    RememberedChoices choices(m_path, m_report);
    keepBenchChoices(bench, choices);
    QCOMPARE(bench.pluggedKind(0), -1);
    QCOMPARE(bench.pluggedKind(1), -1);
    QVERIFY(!card.board(0));
}

void TestRememberedChoices::anUnusableFileIsSaidOnceAndLeftAsItWas_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder stands in the file's place
    QTest::addColumn<QString>("said");
    QTest::newRow("binary garbage") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\xff\xfe[[=\n\x01", 17) << "not a settings file";
    QTest::newRow("a broken section") << QByteArray("[bench\nCN1\n=x\n\xff\xfe") << "not a settings file";
    QTest::newRow("unreadable") << QByteArray() << "cannot read the settings";
}

void TestRememberedChoices::anUnusableFileIsSaidOnceAndLeftAsItWas()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, said);
    if (content.isEmpty()) {
        QVERIFY(QDir().mkdir(m_path));
    } else {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    RememberedChoices choices(m_path, m_report);
    QVERIFY(!choices.usable());
    QCOMPARE(choices.board(0), QString());
    choices.setBoard(0, QStringLiteral("16-relay output"));
    choices.setRecordFolder(QStringLiteral("/tmp"));

    QCOMPARE(m_reports.size(), 1);
    QVERIFY2(m_reports[0].startsWith(m_path + QStringLiteral(": ") + said), qPrintable(m_reports[0]));
    QVERIFY(!m_reports[0].contains(QLatin1Char('\n')));
    if (!content.isEmpty()) {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), content);
    }
}

QTEST_MAIN(TestRememberedChoices)
#include "tst_rememberedchoices.moc"
