// The lamp and toggle widgets and the numbered lookup.

#include "devices/led.h"
#include "devices/numbered.h"
#include "devices/toggle.h"

#include <QGroupBox>
#include <QSignalSpy>
#include <QtTest>

class TestWidgets : public QObject {
    Q_OBJECT

private slots:
    void lampReportsOnlyChanges();
    void toggleFlipsOnClick();
    void toggleSetByProgramIsNotAUserClick_data();
    void toggleSetByProgramIsNotAUserClick();
    void numberedLookup_data();
    void numberedLookup();
};

void TestWidgets::lampReportsOnlyChanges()
{
    TLED lamp;
    QSignalSpy changed(&lamp, &TLED::ValueChanged);
    lamp.setValue(1);
    lamp.setValue(1);
    lamp.setValue(0);
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.at(0).at(0).toInt(), 1);
    QCOMPARE(changed.at(1).at(0).toInt(), 0);
    QVERIFY(!lamp.grab().isNull());
}

void TestWidgets::toggleFlipsOnClick()
{
    TToggle toggle;
    toggle.resize(33, 41);
    QSignalSpy userClicks(&toggle, &QAbstractButton::clicked);
    QSignalSpy changes(&toggle, &TToggle::ValueChanged);
    QCOMPARE(toggle.Value(), WordFalse);

    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggle.Value(), WordTrue);
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QCOMPARE(toggle.Value(), WordFalse);

    QCOMPARE(userClicks.size(), 2);
    QCOMPARE(changes.size(), 2);
    QCOMPARE(changes.at(0).at(0).value<WordBool>(), WordTrue);
    QCOMPARE(changes.at(1).at(0).value<WordBool>(), WordFalse);
}

void TestWidgets::toggleSetByProgramIsNotAUserClick_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("value");
    QTest::newRow("-1") << -1 << -1;
    QTest::newRow("any non-zero") << 5 << -1;
    QTest::newRow("0") << 0 << 0;
}

void TestWidgets::toggleSetByProgramIsNotAUserClick()
{
    QFETCH(int, set);
    QFETCH(int, value);
    TToggle toggle;
    QSignalSpy userClicks(&toggle, &QAbstractButton::clicked);
    toggle.setValue(WordBool(set));
    QCOMPARE(int(toggle.Value()), value);
    QCOMPARE(userClicks.size(), 0);
}

void TestWidgets::numberedLookup_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("found"); // empty: none

    QTest::newRow("lamp named in capitals") << QStringLiteral("Led%d") << 0 << QStringLiteral("LED0");
    QTest::newRow("lamp inside a group box") << QStringLiteral("Led%d") << 24 << QStringLiteral("LED24");
    QTest::newRow("toggle in mixed case") << QStringLiteral("Toggle%d") << 12 << QStringLiteral("toggle12");
    QTest::newRow("absent number") << QStringLiteral("Led%d") << 2 << QString();
    QTest::newRow("no prefix match") << QStringLiteral("Led%d") << 1 << QString();
    QTest::newRow("a lamp is not a toggle") << QStringLiteral("Toggle%d") << 0 << QString();
}

void TestWidgets::numberedLookup()
{
    QFETCH(QString, format);
    QFETCH(int, number);
    QFETCH(QString, found);

    QWidget window;
    auto *box = new QGroupBox(&window);
    (new TLED(&window))->setObjectName(QStringLiteral("LED0"));
    (new TLED(box))->setObjectName(QStringLiteral("LED24"));
    (new TLED(&window))->setObjectName(QStringLiteral("LED10"));
    (new TToggle(box))->setObjectName(QStringLiteral("toggle12"));
    (new TToggle(&window))->setObjectName(QStringLiteral("Led0"));

    QWidget *control = format.startsWith(QLatin1String("Led"))
                           ? static_cast<QWidget *>(findLed(&window, number))
                           : static_cast<QWidget *>(findToggle(&window, number));
    QCOMPARE(control ? control->objectName() : QString(), found);
}

QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
