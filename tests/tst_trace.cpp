// The call trace's exact CSV.

#include "trace.h"

#include <QtTest>

#include <cstdio>

class TestTrace : public QObject {
    Q_OBJECT

private slots:
    void writesHeaderAndOneLinePerCall();
};

void TestTrace::writesHeaderAndOneLinePerCall()
{
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    {
        dio::Trace trace(out, dio::Trace::Clock::now() - std::chrono::milliseconds(1500));
        trace.record("frm16Relay", "OpenDevice", {}, {}, true, {});
        trace.record("frm16Relay", "WriteDigitalChannel", 3, -1, true, {});
        trace.record("frmKeyboard", "ReadDigitalPort", 0, {}, true, 17);
        trace.record("frmStepper", "ConfigureDigitalPorts", 2, 137, false, {});
        trace.record("frm16Photo", "ReadDigitalChannel", 48, {}, false, 0);
    }
    const QStringList lines = QString::fromUtf8(buffer, qsizetype(size)).split(QLatin1Char('\n'));
    std::fclose(out);
    std::free(buffer);

    QCOMPARE(lines.size(), 7); // six lines, each ended by a newline
    QCOMPARE(lines[0], QStringLiteral("time_s,window,call,arg1,arg2,result,value"));
    const QRegularExpression time(QStringLiteral("^1\\.5\\d{5},"));
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(time.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    QCOMPARE(lines[1].section(QLatin1Char(','), 1), QStringLiteral("frm16Relay,OpenDevice,,,1,"));
    QCOMPARE(lines[2].section(QLatin1Char(','), 1), QStringLiteral("frm16Relay,WriteDigitalChannel,3,-1,1,"));
    QCOMPARE(lines[3].section(QLatin1Char(','), 1), QStringLiteral("frmKeyboard,ReadDigitalPort,0,,1,17"));
    QCOMPARE(lines[4].section(QLatin1Char(','), 1), QStringLiteral("frmStepper,ConfigureDigitalPorts,2,137,0,"));
    QCOMPARE(lines[5].section(QLatin1Char(','), 1), QStringLiteral("frm16Photo,ReadDigitalChannel,48,,0,0"));
    QCOMPARE(lines[6], QString());
}

QTEST_APPLESS_MAIN(TestTrace)
#include "tst_trace.moc"
