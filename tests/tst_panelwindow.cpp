// What every panel has from its shared window: a mnemonic presses its button at once, so that
// a close that follows it runs after it and nothing of the panel runs once it has closed.

#include "tests/support/recordingcard.h"

#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "app/main8255.h"
#include "panels/peripheral/stepper.h"
#include "app/windows.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Longer than Qt's animated click, so that a click deferred by it would have come.
constexpr int AnimatedClickWait = 150;

// A key on a panel's button: the launcher's picture that opens the panel, the panel, the
// button's name, and the key.
void addButtonKeyColumns()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
}

} // namespace

class TestPanelWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mnemonicPressesItsButtonAtOnce_data();
    void mnemonicPressesItsButtonAtOnce();
    void closeRightAfterAMnemonicRunsAfterIt_data();
    void closeRightAfterAMnemonicRunsAfterIt();
    void stepperStartedByMnemonicIgnoresEsc();
    void returnPressesTheFocusedButton_data();
    void returnPressesTheFocusedButton();
    void returnInTheConnectorBoxPressesNothing();
    void keypadClosedByMnemonicLeavesTheLcdPanelItsLauncher();

private:
    QWidget *open(const QString &picture, const QString &panel);
    static void requestClose(QWidget *panel);

    std::unique_ptr<RecordingCard> m_card;
    std::unique_ptr<Windows> m_windows;
};

void TestPanelWindow::init()
{
    m_card = std::make_unique<RecordingCard>();
    m_windows = std::make_unique<Windows>();
    for (QWidget *window : m_windows->inCreationOrder())
        m_card->serveControlsOf(*window);
    m_windows->frmMain->setConfirmation([](const QString &) { return true; });
    m_windows->frmMain->setModalShow([](QDialog *panel) {
        panel->setWindowModality(Qt::WindowModal);
        panel->show();
    });
    m_windows->frmStepper->setStepPace({[](int) {}, [] {}});
    m_windows->frmLCD->setPause([](std::chrono::microseconds) {});
    m_windows->frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->frmMain.get()));
}

void TestPanelWindow::cleanup()
{
    m_windows.reset();
    m_card.reset();
}

// Opens a panel by a click on its picture on the launcher and makes it the active window.
QWidget *TestPanelWindow::open(const QString &picture, const QString &panel)
{
    QTest::mouseClick(m_windows->frmMain->findChild<QWidget *>(picture), Qt::LeftButton);
    QWidget *window = nullptr;
    for (QWidget *candidate : m_windows->inCreationOrder()) {
        if (candidate->objectName() == panel)
            window = candidate;
    }
    window->activateWindow();
    return QTest::qWaitFor([window] { return window->isActiveWindow(); }) ? window : nullptr;
}

// The window's close box, as the window system asks.
void TestPanelWindow::requestClose(QWidget *panel)
{
    QCloseEvent close;
    QCoreApplication::sendEvent(panel->windowHandle(), &close);
}

void TestPanelWindow::mnemonicPressesItsButtonAtOnce_data()
{
    addButtonKeyColumns();

    QTest::newRow("16 relay &INITIALIZE...") << "Image1" << "frm16Relay" << "btnINI" << int(Qt::Key_I);
    QTest::newRow("16 relay &Close") << "Image1" << "frm16Relay" << "btnClose16" << int(Qt::Key_C);
    QTest::newRow("8 relay / 8 photo &Close") << "Image3" << "frm8Relay8Photo" << "btnClose" << int(Qt::Key_C);
    QTest::newRow("8 photo / 8 SSR &Close") << "Image4" << "frm8SSR8pho" << "btnClose" << int(Qt::Key_C);
    QTest::newRow("16 photo &Close") << "Image5" << "frm16Photo" << "btnClose" << int(Qt::Key_C);
    QTest::newRow("keypad &Refresh Screen") << "Image6" << "frmKeyboard" << "BitBtn2" << int(Qt::Key_R);
    QTest::newRow("keypad &Close") << "Image6" << "frmKeyboard" << "BitBtn3" << int(Qt::Key_C);
    QTest::newRow("LCD &AutoTest") << "Image7" << "frmLCD" << "btnAutotest" << int(Qt::Key_A);
    QTest::newRow("LCD &Refresh") << "Image7" << "frmLCD" << "btnRef" << int(Qt::Key_R);
    QTest::newRow("LCD &Close") << "Image7" << "frmLCD" << "btnClose" << int(Qt::Key_C);
    QTest::newRow("stepper &ON") << "Image8" << "frmStepper" << "btnStart" << int(Qt::Key_O);
}

// Shown a second time, so that a panel shown again still presses once per mnemonic.
void TestPanelWindow::mnemonicPressesItsButtonAtOnce()
{
    QFETCH(QString, picture);
    QFETCH(QString, panel);
    QFETCH(QString, button);
    QFETCH(int, key);

    QWidget *window = open(picture, panel);
    QVERIFY(window);
    window->close();
    window = open(picture, panel);
    QVERIFY(window);
    auto *pressed = window->findChild<QAbstractButton *>(button);
    QSignalSpy clicks(pressed, &QAbstractButton::clicked);

    QTest::keyClick(window, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(clicks.count(), 1);
    QTest::qWait(AnimatedClickWait);
    QCOMPARE(clicks.count(), 1);
}

void TestPanelWindow::returnPressesTheFocusedButton_data()
{
    addButtonKeyColumns();

    QTest::newRow("16 relay &INITIALIZE..., Return") << "Image1" << "frm16Relay" << "btnINI" << int(Qt::Key_Return);
    QTest::newRow("16 photo Initialize..., Enter") << "Image5" << "frm16Photo" << "btnIni" << int(Qt::Key_Enter);
    QTest::newRow("8 photo / 8 SSR Initialize..., Return") << "Image4" << "frm8SSR8pho" << "btnIni"
                                                           << int(Qt::Key_Return);
    QTest::newRow("keypad &Refresh Screen, Return") << "Image6" << "frmKeyboard" << "BitBtn2" << int(Qt::Key_Return);
    QTest::newRow("LCD &Refresh, Return") << "Image7" << "frmLCD" << "btnRef" << int(Qt::Key_Return);
    QTest::newRow("stepper &ON, Return") << "Image8" << "frmStepper" << "btnStart" << int(Qt::Key_Return);
}

// Return or Enter on the button with the focus presses it, as Space does.
void TestPanelWindow::returnPressesTheFocusedButton()
{
    QFETCH(QString, picture);
    QFETCH(QString, panel);
    QFETCH(QString, button);
    QFETCH(int, key);

    QWidget *window = open(picture, panel);
    QVERIFY(window);
    auto *focused = window->findChild<QAbstractButton *>(button);
    focused->setFocus();
    QSignalSpy clicks(focused, &QAbstractButton::clicked);
    QTest::keyClick(focused, Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
}

// The panels have no default button: Return typed into the connector box presses none of them.
void TestPanelWindow::returnInTheConnectorBoxPressesNothing()
{
    QWidget *window = open(QStringLiteral("Image1"), QStringLiteral("frm16Relay"));
    QVERIFY(window);
    QList<std::shared_ptr<QSignalSpy>> clicks;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        clicks << std::make_shared<QSignalSpy>(button, &QAbstractButton::clicked);
    auto *box = window->findChild<QComboBox *>(QStringLiteral("cbo16Port"));
    box->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    for (const auto &spy : clicks)
        QCOMPARE(spy->count(), 0);
    QVERIFY(window->isVisible());
}

void TestPanelWindow::closeRightAfterAMnemonicRunsAfterIt_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closeBox"); // else Esc
    QTest::addColumn<QString>("firstCall"); // what the mnemonic's button did first, if a call

    QTest::newRow("16 relay Alt+I, Esc") << "Image1" << "frm16Relay" << int(Qt::Key_I) << false
                                         << "frm16Relay,OpenDevice,,,1,";
    QTest::newRow("16 relay Alt+I, close box") << "Image1" << "frm16Relay" << int(Qt::Key_I) << true
                                               << "frm16Relay,OpenDevice,,,1,";
    QTest::newRow("16 photo Alt+C, close box") << "Image5" << "frm16Photo" << int(Qt::Key_C) << true << "";
    QTest::newRow("stepper Alt+O, close box") << "Image8" << "frmStepper" << int(Qt::Key_O) << true << "";
    QTest::newRow("LCD Alt+A, close box") << "Image7" << "frmLCD" << int(Qt::Key_A) << true << "";
    QTest::newRow("LCD Alt+R, Esc") << "Image7" << "frmLCD" << int(Qt::Key_R) << false
                                    << "frmLCD,WriteDigitalPort,0,0,0,";
    QTest::newRow("keypad Alt+R, Esc") << "Image6" << "frmKeyboard" << int(Qt::Key_R) << false << "";
}

// The close comes right after the mnemonic, with no event handled between them: the panel
// ends hidden, with no timer running and no call on the card after its close steps.
void TestPanelWindow::closeRightAfterAMnemonicRunsAfterIt()
{
    QFETCH(QString, picture);
    QFETCH(QString, panel);
    QFETCH(int, key);
    QFETCH(bool, closeBox);
    QFETCH(QString, firstCall);

    QWidget *window = open(picture, panel);
    QVERIFY(window);
    if (panel == QLatin1String("frm16Relay"))
        m_card->clear();
    QTest::keyClick(window, Qt::Key(key), Qt::AltModifier);
    if (closeBox)
        requestClose(window);
    else
        QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    const QStringList callsAtClose = m_card->calls();
    if (!firstCall.isEmpty())
        QCOMPARE(callsAtClose.value(0), firstCall);

    QTest::qWait(AnimatedClickWait);
    QVERIFY(!window->isVisible());
    for (QTimer *timer : window->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QCOMPARE(m_card->calls(), callsAtClose);
    QVERIFY(m_windows->frmMain->isEnabled());
}

// While the motor runs, Close is off: Esc right after Alt+O leaves the panel shown and the
// motor running, as the operator sees it.
void TestPanelWindow::stepperStartedByMnemonicIgnoresEsc()
{
    QWidget *window = open(QStringLiteral("Image8"), QStringLiteral("frmStepper"));
    QVERIFY(window);
    QTest::keyClick(window, Qt::Key_O, Qt::AltModifier);
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::qWait(AnimatedClickWait);
    QVERIFY(window->isVisible());
    QVERIFY(m_windows->frmStepper->Timer1->isActive());
    QCOMPARE(m_windows->frmStepper->btnStart->text(), QStringLiteral("O&FF"));
}

// The keypad closed by Alt+C and the LCD panel opened at once: the launcher stays disabled
// while the LCD panel shows; no late click of the keypad's Close gives it back.
void TestPanelWindow::keypadClosedByMnemonicLeavesTheLcdPanelItsLauncher()
{
    QWidget *keypad = open(QStringLiteral("Image6"), QStringLiteral("frmKeyboard"));
    QVERIFY(keypad);
    QTest::keyClick(keypad, Qt::Key_C, Qt::AltModifier);
    QVERIFY(!keypad->isVisible());
    QWidget *lcd = open(QStringLiteral("Image7"), QStringLiteral("frmLCD"));
    QVERIFY(lcd);
    QTest::qWait(AnimatedClickWait);
    QVERIFY(lcd->isVisible());
    QVERIFY(!m_windows->frmMain->isEnabled());
}

QTEST_MAIN(TestPanelWindow)
#include "tst_panelwindow.moc"
