// The choices kept across runs: what one run keeps the next one finds, and a settings file that
// cannot be read or is not one is said in one line, used for nothing and left as it was.

#include "rememberedchoices.h"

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
