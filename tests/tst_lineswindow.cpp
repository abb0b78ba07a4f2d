// The Lines window on the simulated card, driven with the operator's keys and clicks: that it
// shows each chip's directions and levels as they are, whoever set them, sets a line, a port or a
// group with the calls it should and no others, refuses what the chip cannot do and says why (to
// a screen reader too), only watches while a panel is shown, keeps what it drove unless a panel's
// Initialize takes the lines over, asks before it first drives a real card, leaves the card as it
// found it when it closes, marks a line that the chip and a board both drive, shows the user's
// names of the lines, and fits the screen it shows on.

#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "cards/comedi/comedicard.h"
#include "tests/support/fakecomedi.h"
#include "lineswindow/linebutton.h"
#include "bench/linemonitor.h"
#include "lineswindow/lineswindow.h"
#include "cards/forwardingcard.h"
#include "devices/kivocx.h"
#include "tests/support/memorytrace.h"
#include "app/session/openwatchingcard.h"
#include "cards/sim/boards/photoboard.h"
#include "panels/io/relay16.h"
#include "cards/sim/simcard.h"
#include "cards/tracedcard.h"

#include "tests/support/focusorder.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>
#include <cmath>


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

// The WCAG contrast of two colours as drawn, from their relative luminances.
double contrast(const QColor &one, const QColor &other)
{
    const auto luminance = [](const QColor &colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double a = luminance(one);
    const double b = luminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// A widget's place in its window.
QRect rectInWindow(const QWidget *widget)
{
    return {widget->mapTo(widget->window(), QPoint()), widget->size()};
}

// The user's names that the window shows, one a row: short ones, one in UTF-8, one of the
// longest length shown whole beside another, and one longer, which is elided.
struct ShownName {
    int channel;
    const char *name;
    bool whole;
};
constexpr ShownName ShownNames[] = {
    {0, "pump", true},
    {1, "limit_switch", true},
    {2, "Ventil_3", true},
    {11, "pomp\u00e9", true},
    {47, "K3", true},
    {29, "heater_of_the_left_tank", false},
};

dio::LineLabels shownLabels()
{
    dio::LineLabels labels;
    for (const ShownName &shown : ShownNames)
        labels[shown.channel] = shown.name;
    return labels;
}

// What the window hears said to assistive technology while a bridge is on.
QList<QAccessible::Event> heardEvents;
QList<QString> heardNames;

void hear(QAccessibleEvent *event)
{
    heardEvents << event->type();
    QAccessibleInterface *source = event->accessibleInterface();
    heardNames << (source ? source->text(QAccessible::Name) : QString());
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
    void aTypedValueIsWrittenWholeOrRefused_data();
    void aTypedValueIsWrittenWholeOrRefused();
    void allLowWritesOnlyTheOutputsOfPortC();
    void activeLowLinesShowAndAreWrittenInverted();
    void aFailedWriteIsSaidInTheWindow();
    void whileAPanelIsShownItOnlyWatches();
    void onlyAPanelsInitializeTakesTheLinesOver_data();
    void onlyAPanelsInitializeTakesTheLinesOver();
    void directionsFollowWhoeverChangesThem_data();
    void directionsFollowWhoeverChangesThem();
    void closingLeavesTheCardAsItWasFound();
    void aRealCardIsDrivenOnlyAfterOneYes();
    void refreshesOnlyWhileShownAndNotMinimised();
    void tabReachesEveryControl();
    void arrowKeysMoveAmongTheLines_data();
    void arrowKeysMoveAmongTheLines();
    void accessibleNamesTellTheLinesApart();
    void aLampsActionsDoWhatSpaceDoes_data();
    void aLampsActionsDoWhatSpaceDoes();
    void aRefusalIsAnnounced();
    void theFocusFrameStandsOutFromTheBackground_data();
    void theFocusFrameStandsOutFromTheBackground();
    void namesShowWholeUnderTheirLines_data();
    void namesShowWholeUnderTheirLines();
    void fitsTheScreenOrScrolls_data();
    void fitsTheScreenOrScrolls();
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
    m_window = std::make_unique<LinesWindow>(m_card->traced, m_card->sim.lineObservers());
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

void TestLinesWindow::aTypedValueIsWrittenWholeOrRefused_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("message");
    QTest::newRow("three digits") << 0 << "1ff" << QStringList()
                                  << "Not written: 0x1ff does not fit CN1.PA: 0x0 to 0xff.";
    QTest::newRow("one past the port") << 5 << "100" << QStringList()
                                       << "Not written: 0x100 does not fit CN2.PC: 0x0 to 0xff.";
    QTest::newRow("eight digits") << 1 << "12345678" << QStringList()
                                  << "Not written: 0x12345678 does not fit CN1.PB: 0x0 to 0xff.";
    QTest::newRow("leading zeros") << 4 << "000a5" << QStringList{QStringLiteral("frmLines,WriteDigitalPort,4,165,1,")}
                                   << QString();
}

// Every digit typed counts: a value larger than the port holds is refused with the reason, never
// cut to the digits that fit.
void TestLinesWindow::aTypedValueIsWrittenWholeOrRefused()
{
    QFETCH(int, port);
    QFETCH(QString, typed);
    QFETCH(QStringList, changes);
    QFETCH(QString, message);
    for (int device : {CN1, CN2}) {
        m_card->sim.configure(device, dio::AllOutputsWord);
        m_card->sim.writePort(3 * device, 0x3C);
    }
    const std::uint32_t before = m_card->sim.lineLevels(port / 3);
    m_window->show();
    m_card->clear();
    QLineEdit *field = m_window->valueField(port);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), typed);
    QTest::keyClick(field, Qt::Key_Return);

    QCOMPARE(m_card->changes(), changes);
    QCOMPARE(m_window->lblMessage->text(), message);
    if (changes.isEmpty())
        QCOMPARE(m_card->sim.lineLevels(port / 3), before);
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

// A names file's active-low lines: lit while low, their port's value shown and typed as the
// lamps show it, and All low leaving them dark, that is high.
void TestLinesWindow::activeLowLinesShowAndAreWrittenInverted()
{
    std::string error;
    const std::optional<dio::lines::LineNames> names =
        dio::lines::LineNames::parse("CN1.PA = relays active-low\nCN1.PA7 = lamp\n", "names", error);
    QVERIFY2(names, error.c_str());
    m_window->setLabels(names->lineLabels());
    m_window->setActiveLow(names->activeLowLines());
    m_card->sim.configure(CN1, dio::AllOutputsWord);
    m_window->show();
    m_window->refresh();
    QVERIFY(m_window->lineButton(0)->isHigh());
    QVERIFY(!m_window->lineButton(7)->isHigh());
    QCOMPARE(m_window->valueField(0)->text(), QStringLiteral("7F"));
    QCOMPARE(accessibleName(m_window->lineButton(0)), QStringLiteral("CN1 PA0 (relays, active-low) level: high"));
    QCOMPARE(accessibleName(m_window->lineButton(7)), QStringLiteral("CN1 PA7 (lamp) level: low"));

    m_card->clear();
    QLineEdit *pa = m_window->valueField(0);
    pa->setFocus();
    pa->selectAll();
    QTest::keyClicks(pa, QStringLiteral("81"));
    QTest::keyClick(pa, Qt::Key_Return);
    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,0,254,1,")});
    QCOMPARE(pa->text(), QStringLiteral("81"));

    m_card->clear();
    QTest::mouseClick(m_window->allLowButton(0), Qt::LeftButton);
    QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,0,127,1,")});
    for (int line = 0; line < dio::BitsPerPort; ++line)
        QVERIFY(!m_window->lineButton(line)->isHigh());
}

void TestLinesWindow::aFailedWriteIsSaidInTheWindow()
{
    FailingWrites failing(m_card->traced);
    LinesWindow window(failing, m_card->sim.lineObservers());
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

void TestLinesWindow::onlyAPanelsInitializeTakesTheLinesOver_data()
{
    QTest::addColumn<bool>("initialize");
    QTest::newRow("shown and closed") << false;
    QTest::newRow("initialized") << true;
}

// The window makes CN1's port A an output and lights PA2 and PA4; the 16-relay panel shows and
// is closed with Esc, with or without its Initialize. Only the Initialize takes the lines over:
// after it, closing the window undoes nothing of it; without it, the window's Esc leaves the card
// as the window found it.
void TestLinesWindow::onlyAPanelsInitializeTakesTheLinesOver()
{
    QFETCH(bool, initialize);
    OpenWatchingCard panelsCard(m_card->sim, [this] { m_window->panelOpenedCard(); });
    Tfrm16Relay panel(nullptr);
    handCardToControls(panel, &panelsCard);
    m_window->setPanelShown([&panel] { return panel.isVisible(); });
    const int foundWord = m_card->sim.chip(CN1).state().control;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    chooseDirection(m_window->directionBox({CN1, Group::PortA}), true);
    for (int channel : {2, 4}) {
        m_window->lineButton(channel)->setFocus();
        QTest::keyClick(m_window->lineButton(channel), Qt::Key_Space);
    }
    QCOMPARE(m_card->sim.lineLevels(CN1) & 0xFF, 0x14u);

    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QTRY_VERIFY(m_window->watching());
    if (initialize)
        QTest::keyClick(&panel, Qt::Key_I, Qt::AltModifier);
    QTest::keyClick(&panel, Qt::Key_Escape);
    QVERIFY(!panel.isVisible());
    QTRY_VERIFY(!m_window->watching());
    m_card->clear();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window->btnClose, Qt::Key_Escape);

    QVERIFY(!m_window->isVisible());
    if (initialize) {
        QCOMPARE(m_card->changes(), QStringList());
        QCOMPARE(m_card->sim.chip(CN1).outputMask(), 0xFFFFFFu);
    } else {
        QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,ConfigureDigitalPorts,0,%1,1,").arg(foundWord)});
        QCOMPARE(m_card->sim.chip(CN1).state().control, foundWord);
    }
    QCOMPARE(m_card->sim.lineLevels(CN1) & 0xFF, 0u);
}

void TestLinesWindow::directionsFollowWhoeverChangesThem_data()
{
    QTest::addColumn<bool>("benchCheck");
    QTest::newRow("another caller's mode-set word") << false;
    QTest::newRow("the bench's loopback check") << true;
}

// The window made CN1's port A an output; then another part of the program makes every line an
// input. The window shows it as soon as it next looks at its events, without a refresh of its
// own, and a press on a lamp of port A is refused as the window refuses an input, by what it
// read, with nothing written.
void TestLinesWindow::directionsFollowWhoeverChangesThem()
{
    QFETCH(bool, benchCheck);
    BenchWindow bench(m_card->sim);
    bench.plug(CN1, boardKindTitled(QStringLiteral("loopback cable")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    chooseDirection(m_window->directionBox({CN1, Group::PortA}), true);
    QVERIFY(m_window->lineButton(0)->isOutput());

    if (benchCheck)
        QTest::mouseClick(bench.findChild<QPushButton *>(QStringLiteral("btnRunCheck")), Qt::LeftButton);
    else
        m_card->sim.configure(CN1, dio::AllInputsWord);
    QCOMPARE(m_card->sim.chip(CN1).outputMask(), 0u);
    QCoreApplication::processEvents();

    QCOMPARE(m_window->directionBox({CN1, Group::PortA})->currentIndex(), 0);
    for (int line = 0; line < 8; ++line) {
        QVERIFY(!m_window->lineButton(line)->isOutput());
        QCOMPARE(m_window->directionLabel(line)->text(), QStringLiteral("in"));
    }
    m_card->clear();
    LineButton *pa0 = m_window->lineButton(0);
    pa0->setFocus();
    QTest::keyClick(pa0, Qt::Key_Space);
    QCOMPARE(m_card->changes(), QStringList());
    QCOMPARE(m_window->lblMessage->text(),
             QStringLiteral("CN1 PA0 is an input: what is plugged in drives it. Set CN1.PA to out to drive it."));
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
    m_window->setLabels(names->lineLabels());
    QCOMPARE(accessibleName(m_window->lineButton(11)), QStringLiteral("CN1 PB3 (pump) level: high"));
    QCOMPARE(accessibleName(m_window->directionLabel(channelOf(CN2, 3))), QStringLiteral("CN2 PA3 (valve) direction: input"));
    QVERIFY(m_window->lineButton(channelOf(CN2, 3))->toolTip().startsWith(QLatin1String("CN2 PA3 (valve): An input")));
    QCOMPARE(accessibleName(m_window->lineButton(10)), QStringLiteral("CN1 PB2 level: low"));
}

void TestLinesWindow::aLampsActionsDoWhatSpaceDoes_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("output");
    for (const QString &action : {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        QTest::addRow("%s an output", qPrintable(action)) << action << true;
        QTest::addRow("%s an input", qPrintable(action)) << action << false;
    }
}

// A screen reader's toggle or press on a lamp asks for the line to be toggled, as Space does: an
// output is written and its lamp checked once the line is high; an input is refused with the
// window's reason, and its lamp stays as its line is.
void TestLinesWindow::aLampsActionsDoWhatSpaceDoes()
{
    QFETCH(QString, action);
    QFETCH(bool, output);
    m_card->sim.configure(CN1, output ? dio::AllOutputsWord : dio::AllInputsWord);
    m_window->show();
    m_card->clear();
    QAccessibleInterface *lamp = QAccessible::queryAccessibleInterface(m_window->lineButton(3));
    QVERIFY(lamp->actionInterface()->actionNames().contains(action));
    lamp->actionInterface()->doAction(action);

    if (output) {
        QCOMPARE(m_card->changes(), QStringList{QStringLiteral("frmLines,WriteDigitalPort,0,8,1,")});
        QVERIFY(m_card->sim.lineLevels(CN1) >> 3 & 1);
        QVERIFY(lamp->state().checked);
        QCOMPARE(m_window->lblMessage->text(), QString());
    } else {
        QCOMPARE(m_card->changes(), QStringList());
        QVERIFY(!lamp->state().checked);
        QVERIFY(!m_window->lineButton(3)->isChecked());
        QCOMPARE(m_window->lblMessage->text(),
                 QStringLiteral("CN1 PA3 is an input: what is plugged in drives it. Set CN1.PA to out to drive it."));
    }
}

// A refusal said in the window is said to assistive technology too, where the user's focus is
// not: the message line is a notification, shown anew with its text, which screen readers speak.
// Only a platform's accessibility bridge turns announcing on, so ctest runs this once more under
// X with the accessibility bus (tst_lineswindow_announced).
void TestLinesWindow::aRefusalIsAnnounced()
{
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        QSKIP("announcements are heard only through a platform's accessibility bridge");
    QTRY_VERIFY(QAccessible::isActive());
    m_card->sim.configure(CN1, dio::AllInputsWord);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    LineButton *pa3 = m_window->lineButton(3);
    pa3->setFocus();
    heardEvents.clear();
    heardNames.clear();
    const QAccessible::UpdateHandler before = QAccessible::installUpdateHandler(hear);
    QTest::keyClick(pa3, Qt::Key_Space);
    QAccessible::installUpdateHandler(before);

    const QString refusal =
        QStringLiteral("CN1 PA3 is an input: what is plugged in drives it. Set CN1.PA to out to drive it.");
    QCOMPARE(m_window->lblMessage->text(), refusal);
    QCOMPARE(QAccessible::queryAccessibleInterface(m_window->lblMessage)->role(), QAccessible::Notification);
    const qsizetype shown = heardEvents.indexOf(QAccessible::ObjectShow);
    QVERIFY2(shown >= 0, "the message was not shown to assistive technology");
    QCOMPARE(heardNames[shown], refusal);
}

void TestLinesWindow::theFocusFrameStandsOutFromTheBackground_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("right arrow") << int(Qt::Key_Right);
}

// The frame of a lamp reached with a key, against what lies behind it, pixel by pixel as drawn:
// WCAG asks 3:1 of what shows a control's focus.
void TestLinesWindow::theFocusFrameStandsOutFromTheBackground()
{
    QFETCH(int, key);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    LineButton *lamp = m_window->lineButton(9);
    const QRect area = rectInWindow(lamp);
    m_window->lineButton(8)->setFocus();
    const QImage unfocused = m_window->grab(area).toImage();
    QTest::keyClick(m_window->lineButton(8), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), lamp);
    const QImage focused = m_window->grab(area).toImage();

    int framePixels = 0;
    double least = 21.0; // WCAG's greatest contrast, black on white
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const QColor frame = focused.pixelColor(x, y);
            const QColor behind = unfocused.pixelColor(x, y);
            if (frame == behind)
                continue;
            ++framePixels;
            least = std::min(least, contrast(frame, behind));
        }
    }
    const QString drawn = QStringLiteral("a frame of %1 pixels, of contrast %2:1").arg(framePixels).arg(least, 0, 'f', 2);
    QVERIFY2(framePixels >= focused.width() + focused.height(), qPrintable(drawn));
    QVERIFY2(least >= 3.0, qPrintable(drawn));
}

void TestLinesWindow::namesShowWholeUnderTheirLines_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("whole");
    for (const ShownName &shown : ShownNames)
        QTest::addRow("%s", shown.name) << shown.channel << QString::fromUtf8(shown.name) << shown.whole;
}

// Under its lamp, where a sighted user looks for it: whole up to a sensible length, at 1x and
// (ctest's tst_lineswindow_scaled) 2x, elided beyond with the whole name in the tooltip; never
// cut by the room it is given, nor covered by its neighbour's.
void TestLinesWindow::namesShowWholeUnderTheirLines()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(bool, whole);
    m_window->setLabels(shownLabels());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    const QLabel *label = m_window->nameLabel(channel);
    QVERIFY(label->isVisibleTo(m_window.get()));
    QCOMPARE(label->toolTip(), name);
    if (whole) {
        QCOMPARE(label->text(), name);
    } else {
        QVERIFY2(label->text().endsWith(QChar(0x2026)) && name.startsWith(label->text().chopped(1)), qPrintable(label->text()));
    }
    QVERIFY(label->contentsRect().width() >= label->fontMetrics().horizontalAdvance(label->text()));
    const QWidget *box = label->parentWidget();
    QVERIFY(box->rect().contains(label->geometry()));
    const QRect lamp = rectInWindow(m_window->lineButton(channel));
    QVERIFY(rectInWindow(label).top() > lamp.bottom());
    QVERIFY(qAbs(rectInWindow(label).center().x() - lamp.center().x()) <= 1);
    for (int neighbour : {channel - 1, channel + 1}) {
        if (neighbour / 8 == channel / 8 && neighbour >= 0 && m_window->nameLabel(neighbour)->isVisibleTo(m_window.get()))
            QVERIFY(!label->geometry().intersects(m_window->nameLabel(neighbour)->geometry()));
    }
    QVERIFY(!m_window->nameLabel(channel + (channel % 8 == 7 ? -3 : 3))->isVisibleTo(m_window.get()));
}

void TestLinesWindow::fitsTheScreenOrScrolls_data()
{
    QTest::addColumn<bool>("refusal");
    QTest::newRow("as shown") << false;
    QTest::newRow("with a refusal said") << true;
}

// On the screen it shows on, the window is whole, with the mode line, the legend, the message
// and Close in view; the connectors scroll only when the screen has no room for them: a scroll
// bar shows only when the window is as large as the screen allows. ctest runs this once more at
// 2x on a 1920x1080 screen (tst_lineswindow_scaled), where the connectors do not fit.
void TestLinesWindow::fitsTheScreenOrScrolls()
{
    QFETCH(bool, refusal);
    m_window->setLabels(shownLabels());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    if (refusal) {
        m_window->lineButton(0)->setFocus();
        QTest::keyClick(m_window->lineButton(0), Qt::Key_Space);
        QVERIFY(!m_window->lblMessage->text().isEmpty());
        QApplication::processEvents();
    }
    const QRect screenArea = m_window->screen()->availableGeometry();
    QVERIFY2(screenArea.contains(m_window->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2 on %3x%4")
                            .arg(m_window->frameGeometry().width())
                            .arg(m_window->frameGeometry().height())
                            .arg(screenArea.width())
                            .arg(screenArea.height())));
    for (const QWidget *part : std::initializer_list<const QWidget *>{
             m_window->lblMode, m_window->findChild<QLabel *>(QStringLiteral("lblLegend")), m_window->lblMessage,
             m_window->btnClose})
        QVERIFY2(m_window->rect().contains(rectInWindow(part)), qPrintable(part->objectName()));

    const auto *scroller = m_window->findChild<QScrollArea *>();
    if (scroller->verticalScrollBar()->isVisible())
        QCOMPARE(m_window->frameGeometry().height(), screenArea.height());
    if (scroller->horizontalScrollBar()->isVisible())
        QCOMPARE(m_window->frameGeometry().width(), screenArea.width());

    // The last lamp, reached with the keys, comes into view.
    LineButton *last = m_window->lineButton(dio::ChannelCount - 1);
    m_window->lineButton(dio::ChannelCount - 8)->setFocus();
    for (int step = 0; step < 7; ++step)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), last);
    const QRect inViewport(last->mapTo(scroller->viewport(), QPoint()), last->size());
    QVERIFY(scroller->viewport()->rect().contains(inViewport));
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
    LinesWindow window(card, card.lineObservers());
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
    LinesWindow window(card, card.lineObservers());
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
