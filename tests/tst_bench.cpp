// The bench: which boards a panel's showing plugs in, and the user's own choice of board;
// that it refreshes only after a change of the lines, and then repaints only what shows the
// change, and that what it repaints in parts looks as a whole new painting would.

#include "bench/benchwindow.h"
#include "bench/boardparts.h"
#include "bench/boardview.h"
#include "bench/glyphcells.h"
#include "bench/keypadboardview.h"
#include "bench/linemonitor.h"
#include "cards/sim/boards/relayboard.h"
#include "cards/sim/simcard.h"
#include "cards/sim/boards/stepperboard.h"
#include "bench/stepperboardview.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QLabel>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// The regions that Qt asked a widget to paint.
class PaintLog : public QObject {
public:
    explicit PaintLog(QWidget *widget) { widget->installEventFilter(this); }

    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return false;
    }
};

// The card's calls that show text on the LCD module: set up, then the characters, with E
// falling on each byte (RS on port C bit 5, E on bit 6).
void writeToLcd(dio::sim::SimCard &card, const QByteArray &text)
{
    const auto strobe = [&card](int rs, int byte) {
        card.writePort(2, rs);
        card.writePort(0, byte);
        card.writePort(2, rs | 0x40);
        card.writePort(2, rs);
    };
    for (int instruction : {0x38, 0x0C, 0x01, 0x06})
        strobe(0, instruction);
    for (char character : text)
        strobe(0x20, character);
}

// Steps the motor board forwards through `steps` patterns of its cycle.
void stepMotor(dio::sim::SimCard &card, int steps)
{
    static const int cycle[] = {0x37, 0x36, 0x2E, 0x26, 0x25, 0x24, 0x3C};
    for (int step = 0; step < steps; ++step)
        card.writePort(0, cycle[step % 7]);
}

constexpr QRgb BoardGreen = qRgb(25, 110, 60);

QFont applicationFont(bool italic)
{
    QFont font = QApplication::font();
    font.setItalic(italic);
    return font;
}

// Glyph cells for lines of the application's font, upright or italic, on the stepper board's
// green, in rows as high as the stepper view's.
struct CountsLine {
    CountsLine(bool italic, qreal ratio)
        : font(applicationFont(italic)), metrics(font), height(metrics.height() + 8),
          cells(font, metrics.ascent(), height, BoardGreen, ratio)
    {
    }

    QFont font;
    QFontMetrics metrics;
    int height;
    GlyphCells cells;
};

} // namespace

class TestBench : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showingARelayPanelPlugsRelayBoardsIntoBothConnectors();
    void aBoardAlreadyInPlaceKeepsItsState();
    void otherWindowsPlugNothing();
    void closedBenchComesBackWithTheNextPanel();
    void benchFitsTheBoardsPluggedIn();
    void boardsTallerThanTheScreenScroll();
    void boardsThatFitShowNoScrollBar_data();
    void boardsThatFitShowNoScrollBar();
    void userChoosesTheBoard();
    void eachPlugIsToldForWhatBothConnectorsHold();
    void linesButtonShowsOnlyWhenOffered();
    void monitorTooltipNamesTheLineUnderIt();
    void stepperNoteShowsUnderAStepperBoardOnly();
    void benchTellsTheBoardTheCardHas();
    void refreshRunsOnlyAfterAChange();
    void eachTickIsShownBeforeTheNext();
    void aChangeRepaintsOnlyWhatShowsIt_data();
    void aChangeRepaintsOnlyWhatShowsIt();
    void repaintsInPartsLookAsAWholePainting_data();
    void repaintsInPartsLookAsAWholePainting();
    void rotorPointsWhereTheMotorStands_data();
    void rotorPointsWhereTheMotorStands();
    void glyphCellsDrawWhatThePainterDraws_data();
    void glyphCellsDrawWhatThePainterDraws();
    void glyphCellsRedrawOnlyWhatChanged_data();
    void glyphCellsRedrawOnlyWhatChanged();

private:
    // Shows the bench and lets it settle, so that what follows paints only what it changes.
    void showSettled();

    // The card's clock moves 5 ms a call, longer than any LCD instruction takes.
    dio::sim::Nanoseconds m_now = 1s;
    std::unique_ptr<dio::sim::SimCard> m_card;
    std::unique_ptr<BenchWindow> m_bench;
};

void TestBench::init()
{
    m_card = std::make_unique<dio::sim::SimCard>([this] { return m_now += 5ms; });
    m_bench = std::make_unique<BenchWindow>(*m_card);
}

void TestBench::showSettled()
{
    m_bench->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bench.get()));
    QTRY_VERIFY(!m_bench->refreshPending());
    QApplication::processEvents();
}

void TestBench::cleanup()
{
    m_bench.reset();
    m_card.reset();
}

void TestBench::showingARelayPanelPlugsRelayBoardsIntoBothConnectors()
{
    QWidget panel;
    panel.setObjectName(QStringLiteral("frm16Relay"));
    m_bench->followPanels({&panel});
    QVERIFY(!m_card->board(0));
    panel.show();
    for (int connector = 0; connector < 2; ++connector) {
        QVERIFY(dynamic_cast<dio::sim::RelayBoard16 *>(m_card->board(connector)));
        QVERIFY(m_bench->view(connector));
        QCOMPARE(boardKinds()[m_bench->pluggedKind(connector)].title.toStdString(), m_card->board(connector)->name());
    }
}

// Said once the motor is refused real-time scheduling; it belongs to the stepper board, and
// goes and comes back with it.
void TestBench::stepperNoteShowsUnderAStepperBoardOnly()
{
    showSettled();
    m_bench->plugBoardsFor(QStringLiteral("frmStepper"));
    QVERIFY(!m_bench->stepperNote(0)->isVisible()); // nothing to say yet

    m_bench->showStepperNote(QStringLiteral("The motor runs without real-time scheduling"));
    QVERIFY(m_bench->stepperNote(0)->isVisible());
    QCOMPARE(m_bench->stepperNote(0)->text(), QStringLiteral("The motor runs without real-time scheduling"));
    QVERIFY(!m_bench->stepperNote(1)->isVisible());

    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    QVERIFY(!m_bench->stepperNote(0)->isVisible());
    m_bench->plugBoardsFor(QStringLiteral("frmStepper"));
    QVERIFY(m_bench->stepperNote(0)->isVisible());
}

// A board plugged into the card by anyone but the bench (the card check's cable, a script) is
// the board that the bench tells of and writes its notes under.
void TestBench::benchTellsTheBoardTheCardHas()
{
    showSettled();
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    m_card->plug(1, std::make_unique<dio::sim::StepperBoard>());

    QCOMPARE(m_bench->pluggedKind(1), boardKindTitled(QString::fromStdString(m_card->board(1)->name())));
    m_bench->showStepperNote(QStringLiteral("The motor runs without real-time scheduling"));
    QVERIFY(m_bench->stepperNote(1)->isVisible());
    QVERIFY(!m_bench->stepperNote(0)->isVisible());

    m_card->plug(1, nullptr);
    QCOMPARE(m_bench->pluggedKind(1), BenchWindow::NothingPlugged);
}

void TestBench::aBoardAlreadyInPlaceKeepsItsState()
{
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    dio::sim::Board *first = m_card->board(0);
    m_card->open();
    m_card->writePort(0, 0x81);
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    QCOMPARE(m_card->board(0), first);
    QCOMPARE(static_cast<dio::sim::RelayBoard16 *>(first)->energised(), 0x81);
}

void TestBench::otherWindowsPlugNothing()
{
    m_bench->plugBoardsFor(QStringLiteral("frmMain"));
    QVERIFY(!m_card->board(0));
    QVERIFY(!m_card->board(1));
    QCOMPARE(m_bench->pluggedKind(0), -1);
}

void TestBench::closedBenchComesBackWithTheNextPanel()
{
    QWidget panel;
    panel.setObjectName(QStringLiteral("frmStepper"));
    m_bench->followPanels({&panel});
    showSettled();
    m_bench->close();
    QVERIFY(!m_bench->isVisible());

    panel.show();
    QVERIFY(m_bench->isVisible());
    QVERIFY(m_bench->testAttribute(Qt::WA_ShowWithoutActivating)); // the panel keeps the keyboard
    QVERIFY(dynamic_cast<dio::sim::StepperBoard *>(m_card->board(0)));
}

// A taller board makes the bench taller and a shorter one shorter again, and the window moves
// up rather than hang below the screen.
void TestBench::benchFitsTheBoardsPluggedIn()
{
    showSettled();
    const int empty = m_bench->height();
    m_bench->plugBoardsFor(QStringLiteral("frmKeyboard"));
    const int withKeypad = m_bench->height();
    QVERIFY(withKeypad > empty);
    QCOMPARE(withKeypad, m_bench->sizeHint().height());
    const QRect screenArea = m_bench->screen()->availableGeometry();
    QVERIFY(m_bench->frameGeometry().top() >= screenArea.top());
    if (m_bench->frameGeometry().height() <= screenArea.height())
        QVERIFY(m_bench->frameGeometry().bottom() <= screenArea.bottom());

    m_bench->plugBoardsFor(QStringLiteral("frmStepper"));
    QVERIFY(m_bench->height() < withKeypad);
    QCOMPARE(m_bench->height(), m_bench->sizeHint().height());
}

// Both relay boards, then the keypad in CN1 with CN2's relays left in place: taller than the
// test's 800-pixel screen, so the bench takes the screen's height and its boards scroll.
void TestBench::boardsTallerThanTheScreenScroll()
{
    showSettled();
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    m_bench->plugBoardsFor(QStringLiteral("frmKeyboard"));
    const QRect screenArea = m_bench->screen()->availableGeometry();
    QVERIFY2(m_bench->sizeHint().height() > screenArea.height(), "the boards fit this screen: no test");

    const QRect frame = m_bench->frameGeometry();
    QVERIFY(screenArea.contains(frame));
    const auto *scroller = m_bench->findChild<QScrollArea *>();
    QTRY_VERIFY(scroller->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
}

void TestBench::boardsThatFitShowNoScrollBar_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("fontPixels");
    // Text of 11 and 12 pixels makes the bench an odd and an even number of pixels high.
    for (int pixels : {11, 12}) {
        QTest::addRow("empty, %d px text", pixels) << QString() << pixels;
        QTest::addRow("stepper, %d px text", pixels) << "frmStepper" << pixels;
        QTest::addRow("LCD, %d px text", pixels) << "frmLCD" << pixels;
    }
}

// At a fractional scale too (ctest runs this once more at 1.5), where a window's size in
// pixels of the screen is rounded.
void TestBench::boardsThatFitShowNoScrollBar()
{
    QFETCH(QString, panel);
    QFETCH(int, fontPixels);
    QFont font = m_bench->font();
    font.setPixelSize(fontPixels);
    m_bench->setFont(font);
    showSettled();
    m_bench->plugBoardsFor(panel);
    QApplication::processEvents();
    const QRect screenArea = m_bench->screen()->availableGeometry();
    QVERIFY2(m_bench->frameGeometry().height() < screenArea.height(), "the boards do not fit this screen: no test");
    const auto *scroller = m_bench->findChild<QScrollArea *>();
    QCOMPARE(scroller->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroller->horizontalScrollBar()->maximum(), 0);
    QVERIFY(!scroller->verticalScrollBar()->isVisible());
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
}

void TestBench::userChoosesTheBoard()
{
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    auto *choice = m_bench->findChild<QComboBox *>(QStringLiteral("boardCN2"));
    QVERIFY(choice);
    emit choice->activated(0); // "(nothing plugged in)"
    QVERIFY(!m_card->board(1));
    QVERIFY(!m_bench->view(1));
    QVERIFY(m_card->board(0));
    QCOMPARE(m_card->lineLevels(1), 0u);
}

// What is plugged in is told after every change, by a panel's showing or the user's choice, so
// that it can be kept; a cable across both connectors is one change that both see.
void TestBench::eachPlugIsToldForWhatBothConnectorsHold()
{
    QSignalSpy plugged(m_bench.get(), &BenchWindow::plugged);
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    QCOMPARE(plugged.size(), 2);
    const auto cable = std::find_if(boardKinds().begin(), boardKinds().end(),
                                    [](const BoardKind &kind) { return bool(kind.plugAcross); });
    QVERIFY(cable != boardKinds().end());
    auto *choice = m_bench->findChild<QComboBox *>(QStringLiteral("boardCN2"));
    emit choice->activated(int(cable - boardKinds().begin()) + 1);
    QCOMPARE(plugged.size(), 3);
    QCOMPARE(m_bench->pluggedKind(0), int(cable - boardKinds().begin()));
    QCOMPARE(m_bench->pluggedKind(1), int(cable - boardKinds().begin()));
}

// A cell's tooltip names its line, with the user's name for it, and what the line does now.
void TestBench::monitorTooltipNamesTheLineUnderIt()
{
    dio::LineLabels labels;
    labels[27] = "pump";
    m_bench->setLabels(labels);
    QVERIFY(m_card->configure(1, dio::AllOutputsWord));
    QVERIFY(m_card->writeChannel(27, true));
    showSettled();
    const LineMonitor *monitor = m_bench->monitor(1);
    QCOMPARE(monitor->toolTipAt(LineMonitor::cellRect(3).center()), QStringLiteral("CN2.PA3 (pump): output, high"));
    QCOMPARE(monitor->toolTipAt(LineMonitor::cellRect(12).center()), QStringLiteral("CN2.PB4: output, low"));
    QCOMPARE(monitor->toolTipAt(QPoint(1, 1)), monitor->toolTip());
}

void TestBench::linesButtonShowsOnlyWhenOffered()
{
    showSettled();
    QVERIFY(!m_bench->linesButton()->isVisible());
    int opened = 0;
    m_bench->offerLines([&opened] { ++opened; });
    QVERIFY(m_bench->linesButton()->isVisible());
    QTest::mouseClick(m_bench->linesButton(), Qt::LeftButton);
    QCOMPARE(opened, 1);
}

void TestBench::refreshRunsOnlyAfterAChange()
{
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    m_card->open();
    showSettled();
    QVERIFY(!m_bench->refreshPending());

    m_card->writePort(0, 0x01);
    QVERIFY(m_bench->refreshPending());
    QTRY_VERIFY(!m_bench->refreshPending());

    m_card->writePort(0, 0x01); // the same level again: no change
    int value = 0;
    m_card->readPort(1, value);
    QVERIFY(!m_bench->refreshPending());
}

// A panel's timer whose tick takes longer than a refresh interval and is due again at once, as
// the stepper's is: the bench paints what each tick left before the next tick runs.
void TestBench::eachTickIsShownBeforeTheNext()
{
    m_bench->plugBoardsFor(QStringLiteral("frmStepper"));
    m_card->open();
    showSettled();
    PaintLog view(m_bench->view(0));
    int ticks = 0;
    int paintsAfterLastTick = 0;
    QStringList unshown;
    QTimer timer;
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (ticks > 0 && view.paints == paintsAfterLastTick)
            unshown << QString::number(ticks);
        QThread::msleep(20);
        stepMotor(*m_card, 7);
        paintsAfterLastTick = view.paints;
        if (++ticks == 6)
            timer.stop();
    });
    timer.start();
    QTRY_VERIFY(!timer.isActive());
    QVERIFY2(unshown.isEmpty(), qPrintable(QStringLiteral("ticks not shown: ") + unshown.join(u' ')));
}

void TestBench::aChangeRepaintsOnlyWhatShowsIt_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("value");
    QTest::addColumn<QRect>("viewPainted"); // empty: the view does not repaint
    QTest::addColumn<int>("monitorLine");   // the one line whose cell the monitor repaints

    QTest::newRow("relay K1") << "frm16Relay" << 0 << 0x01 << boardparts::cellRect(0, 0) << 0;
    QTest::newRow("relay K16") << "frm16Relay" << 1 << 0x80 << boardparts::cellRect(1, 7) << 15;
    QTest::newRow("port C: no relay") << "frm16Relay" << 2 << 0x08 << QRect() << 19;
    QTest::newRow("SSR3") << "frm8SSR8pho" << 1 << 0x04 << boardparts::cellRect(1, 2) << 10;
    QTest::newRow("relay K8 of the mixed board") << "frm8Relay8Photo" << 1 << 0x80 << boardparts::cellRect(1, 7)
                                                  << 15;
}

// The card is opened with every port an output, so a write drives its lines.
void TestBench::aChangeRepaintsOnlyWhatShowsIt()
{
    QFETCH(QString, panel);
    QFETCH(int, port);
    QFETCH(int, value);
    QFETCH(QRect, viewPainted);
    QFETCH(int, monitorLine);
    m_bench->plugBoardsFor(panel);
    m_card->open();
    showSettled();
    PaintLog view(m_bench->view(0));
    PaintLog monitor(m_bench->monitor(0));
    PaintLog otherMonitor(m_bench->monitor(1));
    PaintLog window(m_bench.get());

    m_card->writePort(port, value);
    QTRY_VERIFY(!m_bench->refreshPending());
    QTRY_VERIFY(monitor.paints > 0);
    QApplication::processEvents();

    QCOMPARE(view.painted, QRegion(viewPainted));
    QCOMPARE(monitor.painted, QRegion(LineMonitor::cellRect(monitorLine)));
    QCOMPARE(otherMonitor.paints, 0);
    QCOMPARE(window.paints, 0); // the views cover what lies behind them
}

void TestBench::repaintsInPartsLookAsAWholePainting_data()
{
    QTest::addColumn<QString>("panel");
    QTest::newRow("relays") << "frm16Relay";
    QTest::newRow("photo inputs") << "frm16Photo";
    QTest::newRow("relays and photo inputs") << "frm8Relay8Photo";
    QTest::newRow("LCD") << "frmLCD";
    QTest::newRow("keypad") << "frmKeyboard";
    QTest::newRow("stepper") << "frmStepper";
}

// The screen keeps what each repaint drew; after a run of changes painted in parts, it must
// show what painting the whole window anew shows.
void TestBench::repaintsInPartsLookAsAWholePainting()
{
    QFETCH(QString, panel);
    m_bench->plugBoardsFor(panel);
    m_card->open();
    showSettled();

    if (panel == QLatin1String("frmLCD")) {
        writeToLcd(*m_card, "Hello");
        QTRY_VERIFY(!m_bench->refreshPending());
        writeToLcd(*m_card, "Hi, bench");
    } else if (panel == QLatin1String("frmStepper")) {
        // The counts' texts change in parts, grow by a digit and turn to an alarm (each run
        // starts again at the first pattern, which is a missed step).
        for (int steps : {5, 12, 95}) {
            stepMotor(*m_card, steps);
            QTRY_VERIFY(!m_bench->refreshPending());
        }
    } else if (panel == QLatin1String("frmKeyboard")) {
        auto *keypad = static_cast<KeypadBoardView *>(m_bench->view(0));
        QTest::mouseClick(keypad, Qt::RightButton, {}, keypad->keyRect(0).center());
        QTest::mousePress(keypad, Qt::LeftButton, {}, keypad->keyRect(5).center());
    } else {
        QTest::mouseClick(m_bench->view(0), Qt::LeftButton, {}, boardparts::cellRect(0, 2).center());
        m_card->writePort(0, 0x5A);
        m_card->writePort(1, 0x81);
        QTRY_VERIFY(!m_bench->refreshPending());
        m_card->writePort(0, 0xA5);
        m_card->configure(1, 0x9B); // ports A and B inputs
    }
    m_card->writePort(2, 0x11);
    QTRY_VERIFY(!m_bench->refreshPending());
    QApplication::processEvents();

    const QImage shown = m_bench->screen()->grabWindow(m_bench->winId()).toImage();
    const QImage whole = m_bench->grab().toImage();
    QCOMPARE(shown.convertToFormat(QImage::Format_RGB32), whole.convertToFormat(QImage::Format_RGB32));
}

void TestBench::rotorPointsWhereTheMotorStands_data()
{
    QTest::addColumn<int>("patterns");
    QTest::addColumn<bool>("released");
    QTest::newRow("pulled into its first phase") << 1 << false;
    QTest::newRow("a quarter turn on") << 51 << false;
    QTest::newRow("most of a turn on") << 178 << false;
    QTest::newRow("released after a few steps") << 20 << true;
}

// The pointer on the rotor shows the model's angle, whether the rotor is energised or not.
void TestBench::rotorPointsWhereTheMotorStands()
{
    QFETCH(int, patterns);
    QFETCH(bool, released);
    m_bench->plugBoardsFor(QStringLiteral("frmStepper"));
    m_card->open();
    showSettled();
    stepMotor(*m_card, patterns);
    if (released)
        m_card->writePort(0, 0x00);
    QTRY_VERIFY(!m_bench->refreshPending());
    QApplication::processEvents();
    const auto &stepper = *static_cast<const dio::sim::StepperBoard *>(m_card->board(0));
    QCOMPARE(stepper.released(), released);

    const QImage shown = m_bench->screen()->grabWindow(m_bench->winId()).toImage();
    const QRectF disk(StepperBoardView::rotorPlace().translated(m_bench->view(0)->mapTo(m_bench.get(), QPoint())));
    // Half way along the pointer, and as far on the other side of the shaft.
    const auto colourAt = [&](double degrees) {
        const double radians = qDegreesToRadians(degrees);
        const QPointF along(std::sin(radians), -std::cos(radians));
        return shown.pixelColor((disk.center() + along * disk.width() * 0.3).toPoint());
    };
    const QColor pointer = colourAt(stepper.rotorAngle());
    const QColor behind = colourAt(stepper.rotorAngle() + 180);
    QVERIFY2(pointer.red() > 150 && pointer.green() < 80, qPrintable(pointer.name()));
    QVERIFY2(behind.green() > 150, qPrintable(behind.name()));
}

void TestBench::glyphCellsDrawWhatThePainterDraws_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<uint>("colour");
    QTest::newRow("counts") << "412  (412 forwards, 0 back)" << false << 1.0 << 0xffffffffu;
    QTest::newRow("alarm") << "17" << false << 1.0 << 0xffff5a46u;
    QTest::newRow("ink of neighbours meeting") << "fjord, Waffle; AVAT" << true << 1.0 << 0xffffffffu;
    QTest::newRow("two device pixels a pixel") << "0x3c (no phase)" << false << 2.0 << 0xffffffffu;
}

// Drawn whole or in strips, as repaints of parts draw it, a line looks as QPainter draws the
// same glyphs.
void TestBench::glyphCellsDrawWhatThePainterDraws()
{
    QFETCH(QString, text);
    QFETCH(bool, italic);
    QFETCH(qreal, ratio);
    QFETCH(uint, colour);
    CountsLine line(italic, ratio);
    GlyphCells &cells = line.cells;
    const QGlyphRun glyphs = cells.glyphsOf(text);
    const int width = int(glyphs.boundingRect().width()) + 8;

    QImage painted = cells.emptyLine(width);
    painted.fill(BoardGreen);
    QPainter painter(&painted);
    painter.setPen(QColor::fromRgb(colour));
    painter.drawGlyphRun(QPointF(0, line.metrics.ascent()), glyphs);
    painter.end();
    QImage whole = cells.emptyLine(width);
    cells.draw(whole, QRect(0, 0, width, line.height), glyphs, colour);
    int largestDifference = 0;
    for (int y = 0; y < whole.height(); ++y) {
        for (int x = 0; x < whole.width(); ++x) {
            const QRgb drawn = whole.pixel(x, y);
            const QRgb expected = painted.pixel(x, y);
            largestDifference = std::max({largestDifference, std::abs(qRed(drawn) - qRed(expected)),
                                          std::abs(qGreen(drawn) - qGreen(expected)),
                                          std::abs(qBlue(drawn) - qBlue(expected))});
        }
    }
    QVERIFY2(largestDifference <= 1, qPrintable(QString::number(largestDifference)));

    QImage inStrips = cells.emptyLine(width);
    for (int left = 0; left < width; left += 3)
        cells.draw(inStrips, QRect(left, 0, 3, line.height), glyphs, colour);
    QCOMPARE(inStrips, whole);
}

void TestBench::glyphCellsRedrawOnlyWhatChanged_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("italic");
    QTest::newRow("a step") << "412  (412 forwards, 0 back)" << "413  (413 forwards, 0 back)" << false;
    QTest::newRow("a digit more") << "999  (999 forwards, 0 back)" << "1000  (1000 forwards, 0 back)" << false;
    QTest::newRow("longer") << "clockwise" << "counter-clockwise" << false;
    QTest::newRow("shorter") << "counter-clockwise" << "none yet" << false;
    QTest::newRow("ink beyond the advance") << "fjord fjord" << "fjord fjorf" << true;
    QTest::newRow("the same") << "released" << "released" << false;
}

// A line that showed one text and is redrawn only over the span where the next text differs
// looks as the next text drawn whole.
void TestBench::glyphCellsRedrawOnlyWhatChanged()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, italic);
    CountsLine counts(italic, 1.0);
    GlyphCells &cells = counts.cells;
    const QGlyphRun glyphsBefore = cells.glyphsOf(before);
    const QGlyphRun glyphsAfter = cells.glyphsOf(after);
    const int width = int(std::max(glyphsBefore.boundingRect().width(), glyphsAfter.boundingRect().width())) + 8;
    const QRect line(0, 0, width, counts.height);

    QImage redrawn = cells.emptyLine(width);
    cells.draw(redrawn, line, glyphsBefore, 0xffffffff);
    const auto [left, right] = cells.changedSpan(glyphsBefore, glyphsAfter);
    QCOMPARE(left == right, before == after);
    cells.draw(redrawn, QRect(left, 0, right - left, counts.height) & line, glyphsAfter, 0xffffffff);
    QImage whole = cells.emptyLine(width);
    cells.draw(whole, line, glyphsAfter, 0xffffffff);
    QCOMPARE(redrawn, whole);
}

QTEST_MAIN(TestBench)
#include "tst_bench.moc"
