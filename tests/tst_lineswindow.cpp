// The Lines window on the simulated card, driven with the operator's keys and clicks: that it
// shows each chip's directions and levels as they are, sets a line, a port or a group with the
// calls it should and no others, refuses what the chip cannot do and says why, only watches
// while a panel is shown, asks before it first drives a real card, leaves the card as it found
// it when it closes, and marks a line that the chip and a board both drive.

#include "benchwindow.h"
#include "boardview.h"
#include "comedicard.h"
#include "fakecomedi.h"
#include "linebutton.h"
#include "linemonitor.h"
#include "lineswindow.h"
#include "forwardingcard.h"
#include "memorytrace.h"
#include "photoboard.h"
#include "simcard.h"
#include "tracedcard.h"

#include "focusorder.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>


using dio::lines::Group;

namespace {

constexpr int CN1 = 0;
constexpr int CN2 = 1;

// The simulated card behind a trace, as the program gives it to the window: every call the
// window makes is recorded under its name, without the time column.
class TracedSim {
public:
    QStringList calls() const { return m_trace.calls(); }

    // The calls that change the card: every call but the reads.
    QStringList changes()
    {
        QStringList result;
        for (const QString &call : calls()) {
            if (!call.contains(QLatin1String(",Read")) && !call.contains(QLatin1String(",OpenDeviceAsIs,")))
                result << call;
        }
        return result;
    }

    void clear() { m_trace.clear(); }

    dio::sim::SimCard sim;

private:
    MemoryTrace m_trace;

public:
    dio::TracedCard traced{sim, m_trace.trace(), "frmLines"};
};

// A card whose port writes fail, as a card that stopped answering.
class FailingWrites final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;
    bool writePort(int, int) override { return false; }
    bool writeChannel(int, bool) override { return false; }
};

int channelOf(int device, int line)
{
    return 24 * device + line;
}

QString accessibleName(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// Chooses a direction in a group's box as the operator does: the box focused, an arrow key.
void chooseDirection(QComboBox *box, bool output)
{
    box->setFocus();
    QTest::keyClick(box, output ? Qt::Key_Down : Qt::Key_Up);
}

// The lamp of line `line` in a line monitor as drawn: lit green for a high output.
bool monitorShowsHigh(LineMonitor *monitor, int line)
{
    const QRect cell = LineMonitor::cellRect(line);
    const QColor lamp = monitor->grab().toImage().pixelColor(cell.left() + 8, cell.center().y() + 1);
    return lamp.green() > 150 && lamp.red() < 100;
}

} // namespace

class TestLinesWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showsDirectionsAndLevelsAsTheChipHasThem_data();
    void showsDirectionsAndLevelsAsTheChipHasThem();
    void spaceTogglesAnOutputLineWithOneWrite();
    void aDirectionChangeKeepsTheChipsOtherOutputs_data();
    void aDirectionChangeKeepsTheChipsOtherOutputs();
    void anInputCannotBeToggledAndTheWindowSaysWhy();
    void aTypedHexValueIsWrittenToItsPort();
    void aTypedValueOnAPortHoldingInputsIsRefused();
    void allLowWritesOnlyTheOutputsOfPortC();
    void aFailedWriteIsSaidInTheWindow();
    void whileAPanelIsShownItOnlyWatches();
    void aPanelsInitializeTakesTheLinesOver();
    void closingLeavesTheCardAsItWasFound();
    void aRealCardIsDrivenOnlyAfterOneYes();
    void refreshesOnlyWhileShownAndNotMinimised();
    void tabReachesEveryControl();
    void arrowKeysMoveAmongTheLines_data();
    void arrowKeysMoveAmongTheLines();
    void accessibleNamesTellTheLinesApart();
    void aLineThatChipAndBoardBothDriveIsMarked();
    void aRealCardShowsTheDirectionsTheDriverHas();
    void aRealCardThatAnotherProgramHoldsIsNotDriven();

private:
    std::unique_ptr<TracedSim> m_card;
    std::unique_ptr<LinesWindow> m_window;
};

void TestLinesWindow::init()
{
    m_card = std::make_unique<TracedSim>();
    m_window = std::make_unique<LinesWindow>(m_card->traced);
}

void TestLinesWindow::cleanup()
{
    m_window.reset();
    m_card.reset();
}

void TestLinesWindow::showsDirectionsAndLevelsAsTheChipHasThem_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("word");
    for (int device : {CN1, CN2}) {
        for (int inputs = 0; inputs < 16; ++inputs) {
            using namespace dio::controlword;
            const int word = ModeSet | ((inputs & 1) ? PortAInput : 0) | ((inputs & 2) ? PortBInput : 0)
                             | ((inputs & 4) ? PortCLowerInput : 0) | ((inputs & 8) ? PortCUpperInput : 0);
            QTest::addRow("CN%d 0x%02X", device + 1, word) << device << word;
        }
    }
}

// Outputs hold a pattern, inputs are driven by a photo board's switches: the window shows what
// the bench's line monitor shows, the chip's output mask and the connector's levels.
void TestLinesWindow::showsDirectionsAndLevelsAsTheChipHasThem()
{
    QFETCH(int, device);
    QFETCH(int, word);
    auto board = std::make_unique<dio::sim::PhotoBoard16>();
    for (int input : {1, 4, 10, 16})
        board->setInput(input, true);
    m_card->sim.plug(device, std::move(board));
    m_card->sim.configure(device, word);
    for (int port = 0; port < 3; ++port)
        m_card->sim.writePort(3 * device + port, 0xA5 ^ (port * 0x3C));
    m_window->show();
    m_window->refresh();

    const std::uint32_t outputs = m_card->sim.chip(device).outputMask();
    const std::uint32_t levels = m_card->sim.lineLevels(device);
    for (int line = 0; line < 24; ++line) {
        const LineButton *button = m_window->lineButton(channelOf(device, line));
        QCOMPARE(button->isOutput(), bool(outputs >> line & 1));
        QCOMPARE(button->isHigh(), bool(levels >> line & 1));
        QCOMPARE(m_window->directionLabel(channelOf(device, line))->text(),
                 outputs >> line & 1 ? QStringLiteral("out") : QStringLiteral("in"));
    }
    for (int port = 0; port < 3; ++port)
        QCOMPARE(m_window->valueField(3 * device + port)->text().toUInt(nullptr, 16), levels >> (8 * port) & 0xFF);
    for (int which = Group::PortA; which <= Group::PortCUpper; ++which) {
        const Group group{device, Group::Which(which)};
        QCOMPARE(m_window->directionBox(group)->currentIndex(), (outputs & group.mask()) ? 1 : 0);
    }
}

void TestLinesWindow::spaceTogglesAnOutputLineWithOneWrite()
{
    BenchWindow bench(m_card->sim);
    bench.show();
    m_card->sim.configure(CN2, dio::AllOutputsWord);
    m_card->sim.writePort(4, 0x81);
    m_window->show();
    QTRY_VERIFY(!bench.refreshPending());
    QVERIFY(!monitorShowsHigh(bench.monitor(CN2), 11));
    m_card->clear();
    LineButton *pb3 = m_window->lineButton(channelOf(CN2, 11));
    pb3->setFocus();
    QTest::keyClick(pb3, Qt::Key_Space);

    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,4,137,1,")});
    QVERIFY(m_card->sim.lineLevels(CN2) >> 11 & 1);
    QTRY_VERIFY(!bench.refreshPending());
    QVERIFY(monitorShowsHigh(bench.monitor(CN2), 11));
    QVERIFY(pb3->isHigh());
    QVERIFY(pb3->isChecked());

    m_card->clear();
    QTest::keyClick(pb3, Qt::Key_Space);
    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,4,129,1,")});
    QVERIFY(!pb3->isHigh());
}

void TestLinesWindow::aDirectionChangeKeepsTheChipsOtherOutputs_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QStringList>("changes");
    // The other outputs' values go back after the mode-set word, only those that are not 0.
    QTest::newRow("PA in") << int(Group::PortA)
                           << QStringList{QStringLiteral("frmLines,ConfigureDigitalPorts,0,144,1,"),
                                          QStringLiteral("frmLines,WriteDigitalPort,1,195,1,"),
                                          QStringLiteral("frmLines,WriteDigitalPort,2,36,1,")};
    QTest::newRow("PB in") << int(Group::PortB)
                           << QStringList{QStringLiteral("frmLines,ConfigureDigitalPorts,0,130,1,"),
                                          QStringLiteral("frmLines,WriteDigitalPort,0,90,1,"),
                                          QStringLiteral("frmLines,WriteDigitalPort,2,36,1,")};
    QTest::newRow("PC0-PC3 in") << int(Group::PortCLower)
                                << QStringList{QStringLiteral("frmLines,ConfigureDigitalPorts,0,129,1,"),
                                               QStringLiteral("frmLines,WriteDigitalPort,0,90,1,"),
                                               QStringLiteral("frmLines,WriteDigitalPort,1,195,1,"),
                                               QStringLiteral("frmLines,WriteDigitalPort,2,32,1,")};
    QTest::newRow("PC4-PC7 in") << int(Group::PortCUpper)
                                << QStringList{QStringLiteral("frmLines,ConfigureDigitalPorts,0,136,1,"),
                                               QStringLiteral("frmLines,WriteDigitalPort,0,90,1,"),
                                               QStringLiteral("frmLines,WriteDigitalPort,1,195,1,"),
                                               QStringLiteral("frmLines,WriteDigitalPort,2,4,1,")};
}

void TestLinesWindow::aDirectionChangeKeepsTheChipsOtherOutputs()
{
    QFETCH(int, which);
    QFETCH(QStringList, changes);
    m_card->sim.configure(CN1, dio::AllOutputsWord);
    m_card->sim.writePort(0, 0x5A);
    m_card->sim.writePort(1, 0xC3);
    m_card->sim.writePort(2, 0x24);
    m_window->show();
    m_card->clear();
    const Group group{CN1, Group::Which(which)};
    chooseDirection(m_window->directionBox(group), false);

    QCOMPARE(m_card->changes(), changes);
    QCOMPARE(m_card->sim.chip(CN1).outputMask(), 0xFFFFFFu & ~group.mask());
    QCOMPARE(m_window->directionBox(group)->currentIndex(), 0);
    QVERIFY(!m_window->lineButton(group.span().firstChannel())->isOutput());
    QCOMPARE(m_window->lblMessage->text(), QString());
}

void TestLinesWindow::anInputCannotBeToggledAndTheWindowSaysWhy()
{
    m_card->sim.configure(CN1, 0x90); // port A input
    m_window->show();
    m_card->clear();
    LineButton *pa3 = m_window->lineButton(3);
    QTest::mouseClick(pa3, Qt::LeftButton);

    QCOMPARE(m_card->changes(), QStringList());
    QVERIFY(!pa3->isChecked());
    QVERIFY2(m_window->lblMessage->text().contains(QLatin1String("CN1 PA3 is an input")), qPrintable(m_window->lblMessage->text()));
    QVERIFY(m_window->lblMessage->text().contains(QLatin1String("CN1.PA to out")));
    QVERIFY(pa3->toolTip().contains(QLatin1String("cannot be toggled")));
    QVERIFY(pa3->accessibleDescription().contains(QLatin1String("cannot be toggled")));
}

void TestLinesWindow::aTypedHexValueIsWrittenToItsPort()
{
    m_card->sim.configure(CN2, dio::AllOutputsWord);
    m_window->show();
    m_card->clear();
    QLineEdit *pb = m_window->valueField(4);
    pb->setFocus();
    pb->selectAll();
    QTest::keyClicks(pb, QStringLiteral("a5"));
    QTest::keyClick(pb, Qt::Key_Return);

    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,4,165,1,")});
    QCOMPARE(m_card->sim.chip(CN2).state().latch[1], 0xA5);
    QCOMPARE(pb->text(), QStringLiteral("A5"));
    QVERIFY(m_window->lineButton(channelOf(CN2, 8))->isHigh());
}

void TestLinesWindow::aTypedValueOnAPortHoldingInputsIsRefused()
{
    m_card->sim.configure(CN1, 0x81); // PC0-PC3 input
    m_window->show();
    m_card->clear();
    QLineEdit *pc = m_window->valueField(2);
    pc->setFocus();
    pc->selectAll();
    QTest::keyClicks(pc, QStringLiteral("ff"));
    QTest::keyClick(pc, Qt::Key_Enter);

    QCOMPARE(m_card->changes(), QStringList());
    QVERIFY2(m_window->lblMessage->text().contains(QLatin1String("CN1.PC holds inputs")), qPrintable(m_window->lblMessage->text()));
    QVERIFY(m_window->lblMessage->text().contains(QLatin1String("CN1.PCL to out")));
}

void TestLinesWindow::allLowWritesOnlyTheOutputsOfPortC()
{
    m_card->sim.configure(CN1, 0x88); // PC4-PC7 input, the rest outputs
    m_card->sim.writePort(2, 0x0F);
    m_window->show();
    m_card->clear();
    QTest::mouseClick(m_window->allLowButton(2), Qt::LeftButton);

    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,2,0,1,")});
    QCOMPARE(m_window->lblMessage->text(), QString());
}

void TestLinesWindow::aFailedWriteIsSaidInTheWindow()
{
    FailingWrites failing(m_card->traced);
    LinesWindow window(failing);
    m_card->sim.configure(CN1, dio::AllOutputsWord);
    window.show();
    QTest::mouseClick(window.lineButton(0), Qt::LeftButton);

    QVERIFY2(window.lblMessage->text().startsWith(QLatin1String("Failed: the card did not take a write to CN1.PA0")),
             qPrintable(window.lblMessage->text()));
    QVERIFY(!window.lineButton(0)->isHigh());
}

void TestLinesWindow::whileAPanelIsShownItOnlyWatches()
{
    bool panelShown = false;
    m_window->setPanelShown([&panelShown] { return panelShown; });
    m_card->sim.configure(CN1, dio::AllOutputsWord);
    m_window->show();
    QVERIFY(!m_window->watching());
    QVERIFY(m_window->lineButton(0)->isEnabled());

    panelShown = true;
    QTRY_VERIFY(m_window->watching());
    QVERIFY(m_window->lblMode->text().startsWith(QLatin1String("Watching only")));
    m_card->clear();
    QTest::mouseClick(m_window->lineButton(0), Qt::LeftButton);
    QTest::mouseClick(m_window->allLowButton(0), Qt::LeftButton);
    QTest::keyClick(m_window->valueField(1), Qt::Key_Return);
    m_card->sim.writePort(0, 0x0F); // the panel drives the lines
    QTRY_VERIFY(m_window->lineButton(3)->isHigh());
    m_card->sim.configure(CN2, 0x90); // and sets directions, as its Initialize does
    QTRY_VERIFY(m_window->lineButton(channelOf(CN2, 8))->isOutput());
    QVERIFY(!m_window->lineButton(channelOf(CN2, 0))->isOutput());
    QCOMPARE(m_card->changes(), QStringList());
    for (QWidget *control : std::initializer_list<QWidget *>{m_window->lineButton(0), m_window->allLowButton(0),
                                                              m_window->valueField(1),
                                                              m_window->directionBox({CN2, Group::PortCUpper})})
        QVERIFY(!control->isEnabled());

    panelShown = false;
    QTRY_VERIFY(!m_window->watching());
    QVERIFY(m_window->lineButton(0)->isEnabled());
    QTest::mouseClick(m_window->lineButton(7), Qt::LeftButton);
    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,0,143,1,")});
}

// The window drove lines, then a panel showed and initialized: what the window drove is the
// panel's now, and closing the window undoes nothing of it.
void TestLinesWindow::aPanelsInitializeTakesTheLinesOver()
{
    bool panelShown = false;
    m_window->setPanelShown([&panelShown] { return panelShown; });
    m_window->show();
    chooseDirection(m_window->directionBox({CN1, Group::PortA}), true);
    QTest::mouseClick(m_window->lineButton(2), Qt::LeftButton);
    QVERIFY(m_window->lineButton(2)->isHigh());

    panelShown = true;
    QTRY_VERIFY(m_window->watching());
    m_card->sim.open();
    m_card->sim.writePort(0, 0x04);
    panelShown = false;
    QTRY_VERIFY(!m_window->watching());
    m_card->clear();
    m_window->close();

    QCOMPARE(m_card->changes(), QStringList());
    QCOMPARE(m_card->sim.chip(CN1).outputMask(), 0xFFFFFFu);
}

void TestLinesWindow::closingLeavesTheCardAsItWasFound()
{
    m_card->sim.configure(CN2, 0x9A); // every group an input but PC0-PC3
    m_card->sim.writePort(3, 0);
    m_window->show();
    chooseDirection(m_window->directionBox({CN2, Group::PortCUpper}), true);
    QTest::mouseClick(m_window->lineButton(channelOf(CN2, 21)), Qt::LeftButton);
    QTest::mouseClick(m_window->lineButton(channelOf(CN2, 16)), Qt::LeftButton);
    QCOMPARE(m_card->sim.chip(CN2).state().latch[2], 0x21);

    m_window->activateWindow();
    m_window->setFocus();
    QSignalSpy closed(m_window.get(), &LinesWindow::closed);
    QTest::keyClick(m_window->btnClose, Qt::Key_Escape);

    QCOMPARE(closed.count(), 1);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(m_card->sim.chip(CN2).state().control, 0x9A);
    QCOMPARE(m_card->sim.lineLevels(CN2) & 0xFF0000u, 0u);
    QVERIFY(!m_window->refreshing());
}

void TestLinesWindow::aRealCardIsDrivenOnlyAfterOneYes()
{
    QStringList questions;
    bool answer = false;
    m_window->askBeforeDriving(QStringLiteral("/dev/comedi0"), [&](const QString &question) {
        questions << question;
        return answer;
    });
    m_card->sim.configure(CN1, dio::AllOutputsWord);
    m_window->show();
    m_card->clear();
    QTest::mouseClick(m_window->lineButton(0), Qt::LeftButton);
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains(QLatin1String("/dev/comedi0")));
    QCOMPARE(m_card->changes(), QStringList());
    QVERIFY(m_window->lblMessage->text().contains(QLatin1String("not confirmed")));

    answer = true;
    QTest::mouseClick(m_window->lineButton(0), Qt::LeftButton);
    QTest::mouseClick(m_window->lineButton(1), Qt::LeftButton);
    chooseDirection(m_window->directionBox({CN2, Group::PortB}), true);
    QCOMPARE(questions.size(), 2);
    QCOMPARE(m_card->changes().size(), 3);
}

void TestLinesWindow::refreshesOnlyWhileShownAndNotMinimised()
{
    QVERIFY(!m_window->refreshing());
    m_window->show();
    QVERIFY(m_window->refreshing());
    m_window->setWindowState(Qt::WindowMinimized);
    QVERIFY(!m_window->refreshing());
    m_window->setWindowState(Qt::WindowNoState);
    QVERIFY(m_window->refreshing());
    m_window->hide();
    QVERIFY(!m_window->refreshing());
}

void TestLinesWindow::tabReachesEveryControl()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->lineButton(0)->setFocus();
    const QStringList cycle = tabCycle();
    QStringList expected{QStringLiteral("btnClose")};
    for (int channel = 0; channel < dio::ChannelCount; ++channel)
        expected << QStringLiteral("line%1").arg(channel);
    for (int port = 0; port < dio::PortCount; ++port)
        expected << QStringLiteral("value%1").arg(port) << QStringLiteral("allLow%1").arg(port);
    for (const QString &group : {QStringLiteral("PA"), QStringLiteral("PB"), QStringLiteral("PCL"), QStringLiteral("PCH")})
        expected << QStringLiteral("dirCN1") + group << QStringLiteral("dirCN2") + group;
    for (const QString &name : expected)
        QVERIFY2(cycle.contains(name), qPrintable(name));
    QCOMPARE(cycle.size(), expected.size());
}

void TestLinesWindow::arrowKeysMoveAmongTheLines_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("right along a port") << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("left along a port") << 5 << int(Qt::Key_Left) << 4;
    QTest::newRow("right stops at the port's end") << 7 << int(Qt::Key_Right) << 7;
    QTest::newRow("down to the next port") << 3 << int(Qt::Key_Down) << 11;
    QTest::newRow("down from CN1 PC to CN2 PA") << 19 << int(Qt::Key_Down) << 27;
    QTest::newRow("up from CN2 PA to CN1 PC") << 24 << int(Qt::Key_Up) << 16;
    QTest::newRow("up stops at CN1 PA") << 2 << int(Qt::Key_Up) << 2;
}

void TestLinesWindow::arrowKeysMoveAmongTheLines()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->lineButton(from)->setFocus();
    QTest::keyClick(m_window->lineButton(from), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), m_window->lineButton(to));
}

void TestLinesWindow::accessibleNamesTellTheLinesApart()
{
    m_card->sim.configure(CN1, 0x90);
    m_card->sim.writePort(1, 0x08);
    m_window->show();
    m_window->refresh();
    QCOMPARE(accessibleName(m_window->lineButton(11)), QStringLiteral("CN1 PB3 level: high"));
    QCOMPARE(accessibleName(m_window->lineButton(10)), QStringLiteral("CN1 PB2 level: low"));
    QCOMPARE(accessibleName(m_window->lineButton(channelOf(CN2, 3))), QStringLiteral("CN2 PA3 level: low"));
    QCOMPARE(accessibleName(m_window->directionLabel(3)), QStringLiteral("CN1 PA3 direction: input"));
    QCOMPARE(accessibleName(m_window->directionLabel(11)), QStringLiteral("CN1 PB3 direction: output"));
    QCOMPARE(accessibleName(m_window->directionBox({CN2, Group::PortCLower})), QStringLiteral("CN2.PCL in"));
    QCOMPARE(accessibleName(m_window->directionBox({CN1, Group::PortB})), QStringLiteral("CN1.PB out"));
    QCOMPARE(accessibleName(m_window->valueField(5)), QStringLiteral("CN2 PC value in hex"));
    QCOMPARE(accessibleName(m_window->allLowButton(0)), QStringLiteral("CN1 PA all low"));
    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(m_window->lineButton(11));
    QVERIFY(button->state().checkable);
    QVERIFY(button->state().checked);

    // A names file's names come with the line's own.
    std::string error;
    const std::optional<dio::lines::LineNames> names =
        dio::lines::LineNames::parse("CN1.PB3 = pump\nCN2.PA3 = valve\n", "names", error);
    QVERIFY2(names, error.c_str());
    m_window->setNames(*names);
    QCOMPARE(accessibleName(m_window->lineButton(11)), QStringLiteral("CN1 PB3 (pump) level: high"));
    QCOMPARE(accessibleName(m_window->directionLabel(channelOf(CN2, 3))), QStringLiteral("CN2 PA3 (valve) direction: input"));
    QVERIFY(m_window->lineButton(channelOf(CN2, 3))->toolTip().startsWith(QLatin1String("CN2 PA3 (valve): An input")));
    QCOMPARE(accessibleName(m_window->lineButton(10)), QStringLiteral("CN1 PB2 level: low"));
}

// A 16-photo board on CN2 while the keypad panel initialises CN1: its Initialize makes every port
// of both chips an output before CN1's own word, so CN2's PA and PB fight the board's inputs.
void TestLinesWindow::aLineThatChipAndBoardBothDriveIsMarked()
{
    BenchWindow bench(m_card->sim);
    bench.plug(CN2, [] {
        for (std::size_t kind = 0; kind < boardKinds().size(); ++kind) {
            if (boardKinds()[kind].panel == QLatin1String("frm16Photo"))
                return int(kind);
        }
        return -1;
    }());
    m_window->setContention([this](int device) { return m_card->sim.contendedLines(device); });
    m_window->show();
    m_card->sim.open();
    m_card->sim.configure(CN1, 0x99);
    m_window->refresh();
    bench.monitor(CN2)->refreshIfChanged();
    const QImage monitor = bench.monitor(CN2)->grab().toImage();

    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        const bool contended = channel >= 24 && channel < 40;
        QCOMPARE(m_window->lineButton(channel)->isContended(), contended);
        QCOMPARE(m_window->directionLabel(channel)->text() == QLatin1String("OUT!"), contended);
        if (channel >= 24) {
            const QRect cell = LineMonitor::cellRect(channel - 24);
            const QColor background = monitor.pixelColor(cell.left() + 8, cell.top() + 2);
            QCOMPARE(background.red() > 200 && background.green() < 100, contended);
        }
    }
    QVERIFY(m_window->lineButton(24)->accessibleDescription().contains(QLatin1String("both drive")));

    m_card->sim.configure(CN2, dio::AllInputsWord);
    m_window->refresh();
    QVERIFY(!m_window->lineButton(24)->isContended());
}

// On the real card the window opens the card as it is and takes the directions from the driver
// (comedi_dio_get_config), what a panel or another program left there; a direction it sets is
// the driver's too.
void TestLinesWindow::aRealCardShowsTheDirectionsTheDriverHas()
{
    auto fake = std::make_unique<FakeComedi>();
    FakeComedi &driver = *fake;
    driver.subdevices[1].outputBlocks = 0xF0FF00; // CN2: port B and PC4-PC7 outputs
    driver.subdevices[1].chip.write(dio::sim::Ppi8255::Control, 0x93);
    dio::comedi::ComediCard card("/dev/comedi0", std::move(fake), [](const std::string &) {});
    LinesWindow window(card);
    window.askBeforeDriving(QStringLiteral("/dev/comedi0"), [](const QString &) { return true; });
    window.show();

    QVERIFY(!driver.log->filter(QStringLiteral("dio_get_config(1,")).isEmpty());
    QVERIFY(driver.log->filter(QStringLiteral("dio_config(")).isEmpty());
    for (int which = Group::PortA; which <= Group::PortCUpper; ++which) {
        const bool output = which == Group::PortB || which == Group::PortCUpper;
        QCOMPARE(window.directionBox({CN2, Group::Which(which)})->currentIndex(), output ? 1 : 0);
        QCOMPARE(window.directionBox({CN1, Group::Which(which)})->currentIndex(), 0);
    }

    chooseDirection(window.directionBox({CN1, Group::PortCLower}), true);
    QCOMPARE(driver.subdevices[0].outputBlocks, 0x0F0000u);
    QCOMPARE(window.directionBox({CN1, Group::PortCLower})->currentIndex(), 1);
    window.close();
    QCOMPARE(driver.subdevices[0].outputBlocks, 0u);
    QCOMPARE(driver.subdevices[1].outputBlocks, 0xF0FF00u);
}

// Another program holds the card: nothing is driven, the window says why, and once the card is
// free the next action opens it.
void TestLinesWindow::aRealCardThatAnotherProgramHoldsIsNotDriven()
{
    auto fake = std::make_unique<FakeComedi>();
    FakeComedi &driver = *fake;
    driver.failing = QStringLiteral("lock(0)");
    driver.failure = QStringLiteral("Device or resource busy");
    LinesWindow *shown = nullptr;
    dio::comedi::ComediCard card("/dev/comedi0", std::move(fake), [&shown](const std::string &line) {
        if (shown)
            shown->showCardReport(QString::fromStdString(line));
    });
    LinesWindow window(card);
    shown = &window;
    int questions = 0;
    window.askBeforeDriving(QStringLiteral("/dev/comedi0"), [&questions](const QString &) {
        ++questions;
        return true;
    });
    window.show();
    QTest::mouseClick(window.lineButton(0), Qt::LeftButton);
    chooseDirection(window.directionBox({CN1, Group::PortA}), true);

    QVERIFY2(window.lblMessage->text().startsWith(QLatin1String("The card did not open")), qPrintable(window.lblMessage->text()));
    QVERIFY(window.lblMessage->text().contains(QLatin1String("/dev/comedi0: cannot reserve subdevice 0")));
    QVERIFY(window.lblMessage->text().contains(QLatin1String("Device or resource busy")));
    QCOMPARE(driver.log->filter(QRegularExpression(QStringLiteral("^dio_"))), QStringList());
    QCOMPARE(questions, 0);

    driver.failing.clear();
    chooseDirection(window.directionBox({CN1, Group::PortA}), true);
    QCOMPARE(questions, 1);
    QCOMPARE(driver.subdevices[0].outputBlocks, 0x0000FFu);
}

QTEST_MAIN(TestLinesWindow)
#include "tst_lineswindow.moc"
