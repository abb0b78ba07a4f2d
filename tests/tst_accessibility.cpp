// What assistive technology finds in the windows, through Qt's accessibility interfaces (the
// AT-SPI test reads the same from outside): every control named apart from its siblings in the
// board's words, lamps that show their state, the text boxes' text, the
// launcher's pictures as buttons that open their panels; the launcher's captions readable on
// any palette; and the keyboard alone: Tab and Shift+Tab through every panel, and a focus
// mark that can be seen.

#include "tests/support/accessiblenaming.h"
#include "tests/support/focusorder.h"

#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "devices/growingtextbox.h"
#include "app/main8255.h"
#include "devices/numbered.h"
#include "panels/io/pho8SSR8.h"
#include "panels/io/photo16.h"
#include "panels/io/photo8relay8.h"
#include "panels/io/relay16.h"
#include "panels/peripheral/stepper.h"
#include "app/windows.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

namespace {

QAccessibleInterface *accessibleOf(QObject *object)
{
    return QAccessible::queryAccessibleInterface(object);
}

QString nameOf(QObject *object)
{
    return accessibleOf(object)->text(QAccessible::Name);
}

QPalette darkFusionPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(254, 254, 254));
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(254, 254, 254));
    dark.setColor(QPalette::Button, QColor(53, 53, 53));
    dark.setColor(QPalette::ButtonText, QColor(254, 254, 254));
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, QColor(249, 249, 249));
    return dark;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void everyInteractiveObjectIsNamedApart_data();
    void everyInteractiveObjectIsNamedApart();
    void namesInTheBoardsWords_data();
    void namesInTheBoardsWords();
    void lampExposesItsState();
    void labelNamesTheDelayField();
    void textBoxesExposeTheirText_data();
    void textBoxesExposeTheirText();
    void textBoxEditedThroughTheInterface();
    void launcherPicturesAreNamedButtons_data();
    void launcherPicturesAreNamedButtons();
    void pressActionOpensThePanelWithoutTakingTheFocus();
    void captionsReadableOnEveryPalette_data();
    void captionsReadableOnEveryPalette();
    void tabAndShiftTabReachEveryControl_data();
    void tabAndShiftTabReachEveryControl();
    void toggleFocusMarkIsPlain();

private:
    QWidget *window(const QString &name) const;

    std::unique_ptr<Windows> m_windows;
};

void TestAccessibility::init()
{
    m_windows = std::make_unique<Windows>();
}

void TestAccessibility::cleanup()
{
    m_windows.reset();
}

QWidget *TestAccessibility::window(const QString &name) const
{
    for (QWidget *window : m_windows->inCreationOrder()) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

void TestAccessibility::everyInteractiveObjectIsNamedApart_data()
{
    QTest::addColumn<QString>("window");
    for (const char *name : {"frmMain", "frm16Relay", "frm8SSR8pho", "frm16Photo", "frmLCD", "frmKeyboard",
                             "frm8Relay8Photo", "frmStepper"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestAccessibility::everyInteractiveObjectIsNamedApart()
{
    QFETCH(QString, window);
    QAccessibleInterface *root = accessibleOf(this->window(window));
    QVERIFY(!root->text(QAccessible::Name).isEmpty());
    const QStringList faults = namingFaults(root, window);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestAccessibility::namesInTheBoardsWords_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::newRow("relay, CN1") << "frm16Relay" << "Toggle3" << "Relay 3, CN1 PA2" << QAccessible::CheckBox;
    QTest::newRow("relay, CN1 port B") << "frm16Relay" << "Toggle16" << "Relay 16, CN1 PB7" << QAccessible::CheckBox;
    QTest::newRow("relay, CN2") << "frm16Relay" << "Toggle24" << "Relay 1, CN2 PA0" << QAccessible::CheckBox;
    QTest::newRow("16 photo, CN1") << "frm16Photo" << "LED4" << "Input 5, CN1 PA4" << QAccessible::CheckBox;
    QTest::newRow("16 photo, CN2 port B") << "frm16Photo" << "LED39" << "Input 16, CN2 PB7" << QAccessible::CheckBox;
    QTest::newRow("8 relay board's input") << "frm8Relay8Photo" << "LED5" << "Input 5, CN1 PA4" << QAccessible::CheckBox;
    QTest::newRow("8 relay board's relay") << "frm8Relay8Photo" << "Toggle12" << "Relay 5, CN1 PB4" << QAccessible::CheckBox;
    QTest::newRow("8 relay board's relay, CN2") << "frm8Relay8Photo" << "Toggle39" << "Relay 8, CN2 PB7" << QAccessible::CheckBox;
    QTest::newRow("SSR board's input, CN2") << "frm8SSR8pho" << "LED24" << "Input 1, CN2 PA0" << QAccessible::CheckBox;
    QTest::newRow("SSR board's output") << "frm8SSR8pho" << "Toggle8" << "SSR 1, CN1 PB0" << QAccessible::CheckBox;
    QTest::newRow("stepper's status") << "frmStepper" << "Toggle1" << "Motor running" << QAccessible::CheckBox;
    QTest::newRow("connector choice") << "frm16Photo" << "cbo16Photo" << "Connector" << QAccessible::ComboBox;
}

void TestAccessibility::namesInTheBoardsWords()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);
    QWidget *widget = this->window(window)->findChild<QWidget *>(control);
    QVERIFY(widget);
    QCOMPARE(nameOf(widget), name);
    QCOMPARE(accessibleOf(widget)->role(), role);
}

// A lamp is checked while lit, its value 1; the AT-SPI test hears the change announced.
void TestAccessibility::lampExposesItsState()
{
    TLED *lamp = findLed(m_windows->frm16Photo, 4);
    QAccessibleInterface *accessible = accessibleOf(lamp);
    QVERIFY(accessible->valueInterface());
    QVERIFY(accessible->state().checkable);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(!accessible->state().checked);
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 0);

    lamp->setValue(1);
    QVERIFY(accessible->state().checked);
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 1);
    lamp->setValue(0);
    QVERIFY(!accessible->state().checked);
    QCOMPARE(accessible->valueInterface()->currentValue().toInt(), 0);
}

void TestAccessibility::labelNamesTheDelayField()
{
    TfrmStepper *stepper = m_windows->frmStepper;
    QCOMPARE(stepper->Label2->buddy(), stepper->SpinEdit1);
    QCOMPARE(nameOf(stepper->SpinEdit1), QStringLiteral("Speed delay"));
    const auto labelledBy = accessibleOf(stepper->SpinEdit1)->relations(QAccessible::Label);
    QCOMPARE(labelledBy.size(), 1);
    QCOMPARE(labelledBy.first().first->object(), stepper->Label2);
}

void TestAccessibility::textBoxesExposeTheirText_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("name");
    QTest::newRow("keypad's display") << "frmKeyboard" << "mmoDisplay" << "Keys pressed";
    QTest::newRow("LCD's manual text") << "frmLCD" << "mmoManual" << "Text for the LCD";
}

// Typed with real keys, the text is read back whole and in parts, with the caret where the
// typing left it.
void TestAccessibility::textBoxesExposeTheirText()
{
    QFETCH(QString, window);
    QFETCH(QString, box);
    QFETCH(QString, name);
    auto *textBox = this->window(window)->findChild<GrowingTextBox *>(box);
    QVERIFY(textBox);
    QTest::keyClicks(textBox, QStringLiteral("F1 MENU"));
    QTest::keyClick(textBox, Qt::Key_Left);

    QAccessibleInterface *accessible = accessibleOf(textBox);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    QVERIFY(accessible->editableTextInterface());
    QCOMPARE(text->characterCount(), 7);
    QCOMPARE(text->text(0, 7), QStringLiteral("F1 MENU"));
    QCOMPARE(text->cursorPosition(), 6);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(4, QAccessible::WordBoundary, &start, &end), QStringLiteral("MENU"));
    QCOMPARE(start, 3);
    QCOMPARE(end, 7);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("F1 MENU"));

    QTest::keyClick(textBox, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, 6);
    QVERIFY(text->characterRect(3).isValid());
    QCOMPARE(text->offsetAtPoint(text->characterRect(3).center()), 3);
}

void TestAccessibility::textBoxEditedThroughTheInterface()
{
    GrowingTextBox *box = m_windows->frmLCD->mmoManual;
    box->setText(QStringLiteral("HELLO"));
    QAccessibleEditableTextInterface *edit = accessibleOf(box)->editableTextInterface();
    edit->insertText(5, QStringLiteral(" WORLD"));
    edit->deleteText(0, 1);
    edit->replaceText(0, 3, QStringLiteral("J"));
    QCOMPARE(box->text(), QStringLiteral("JO WORLD"));
    accessibleOf(box)->textInterface()->setSelection(0, 3, 8);
    QCOMPARE(box->selectedText(), QStringLiteral("WORLD"));
}

void TestAccessibility::launcherPicturesAreNamedButtons_data()
{
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opensPanel");
    QTest::newRow("Image1") << "Image1" << "16 Relay Output" << true;
    QTest::newRow("Image2") << "Image2" << "PCI 8255" << false;
    QTest::newRow("Image3") << "Image3" << "8 Relay Output / 8 Photo Isolator" << true;
    QTest::newRow("Image4") << "Image4" << "8 Photo Isolator / 8 Output SSR" << true;
    QTest::newRow("Image5") << "Image5" << "16 Photo Input" << true;
    QTest::newRow("Image6") << "Image6" << "LCD Keyboard" << true;
    QTest::newRow("Image7") << "Image7" << "LCD Display" << true;
    QTest::newRow("Image8") << "Image8" << "Stepper Motor Control Board" << true;
}

void TestAccessibility::launcherPicturesAreNamedButtons()
{
    QFETCH(QString, picture);
    QFETCH(QString, name);
    QFETCH(bool, opensPanel);
    QAccessibleInterface *accessible = accessibleOf(m_windows->frmMain->findChild<QLabel *>(picture));
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->role(), opensPanel ? QAccessible::Button : QAccessible::Graphic);
    QVERIFY(!accessible->state().focusable);
    const QStringList actions = accessible->actionInterface()->actionNames();
    QCOMPARE(actions, opensPanel ? QStringList{QAccessibleActionInterface::pressAction()} : QStringList{});
}

// The press is carried out once the request has returned, as a click would do it, and the
// keyboard focus stays on the Close button.
void TestAccessibility::pressActionOpensThePanelWithoutTakingTheFocus()
{
    TfrmMain *launcher = m_windows->frmMain.get();
    QStringList shown;
    launcher->setModalShow([&shown](QDialog *panel) { shown << panel->objectName(); });
    launcher->show();
    launcher->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(launcher));
    QCOMPARE(QApplication::focusWidget(), launcher->btnQuit);

    accessibleOf(launcher->findChild<QLabel *>(QStringLiteral("Image5")))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(shown.isEmpty());
    QTRY_COMPARE(shown, QStringList{QStringLiteral("frm16Photo")});
    QCOMPARE(QApplication::focusWidget(), launcher->btnQuit);
    QCOMPARE(tabCycle(), QStringList{QStringLiteral("btnQuit")});
}

void TestAccessibility::captionsReadableOnEveryPalette_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("keepsWindowText");
    QPalette fusion = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    QTest::newRow("Fusion, light") << fusion << true;
    QTest::newRow("Fusion, dark") << darkFusionPalette() << false;
    QPalette darkHighlight = darkFusionPalette();
    darkHighlight.setColor(QPalette::Highlight, QColor(250, 250, 250));
    QTest::newRow("dark, light highlight") << darkHighlight << false;
}

// Measured as the operator sees it: the colour of a caption's letters in the launcher's
// picture against the background beside them.
void TestAccessibility::captionsReadableOnEveryPalette()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, keepsWindowText);
    QApplication::setPalette(palette);
    m_windows = std::make_unique<Windows>();
    TfrmMain *launcher = m_windows->frmMain.get();
    auto *caption = launcher->findChild<QLabel *>(QStringLiteral("Label4"));
    const QImage shot = caption->grab().toImage();
    const QColor background = launcher->palette().color(QPalette::Window);
    QCOMPARE(QColor(shot.pixel(0, 0)), background);
    double best = 1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x)
            best = std::max(best, TfrmMain::contrast(QColor(shot.pixel(x, y)), background));
    }
    QApplication::setPalette(QPalette());
    QCOMPARE(background, palette.color(QPalette::HighlightedText));
    QVERIFY2(best >= TfrmMain::LeastCaptionContrast, qPrintable(QString::number(best)));
    QCOMPARE(caption->palette().color(QPalette::WindowText) == palette.color(QPalette::WindowText),
             keepsWindowText);
}

void TestAccessibility::tabAndShiftTabReachEveryControl_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("cycle");
    QStringList relays{QStringLiteral("btnClose16")};
    for (int n = 1; n <= 16; ++n)
        relays << QStringLiteral("Toggle%1").arg(n);
    relays << QStringLiteral("cbo16Port") << QStringLiteral("btnINI");
    for (int n = 24; n <= 39; ++n)
        relays << QStringLiteral("Toggle%1").arg(n);
    QTest::newRow("16 relay") << "frm16Relay" << relays;
    QTest::newRow("16 photo") << "frm16Photo" << QStringList{"btnIni", "btnClose", "cbo16Photo"};
    QStringList relay8{QStringLiteral("Toggle8")};
    for (int n = 9; n <= 15; ++n)
        relay8 << QStringLiteral("Toggle%1").arg(n);
    for (int n = 32; n <= 35; ++n)
        relay8 << QStringLiteral("Toggle%1").arg(n);
    relay8 << QStringLiteral("btnIni") << QStringLiteral("cbo8re8Pho") << QStringLiteral("btnClose");
    for (int n = 36; n <= 39; ++n)
        relay8 << QStringLiteral("Toggle%1").arg(n);
    QTest::newRow("8 relay / 8 photo") << "frm8Relay8Photo" << relay8;
    QStringList ssr{QStringLiteral("btnClose")};
    for (int n : {8, 9, 10, 11, 12, 13, 14, 15, 32, 33, 34, 35, 36, 37, 38, 39})
        ssr << QStringLiteral("Toggle%1").arg(n);
    ssr << QStringLiteral("btnIni") << QStringLiteral("cbo8SSR8pho");
    QTest::newRow("8 photo / 8 SSR") << "frm8SSR8pho" << ssr;
    QTest::newRow("LCD") << "frmLCD" << QStringList{"mmoManual", "btnIni", "btnClose", "btnAutotest", "btnRef"};
    QTest::newRow("keypad") << "frmKeyboard" << QStringList{"mmoDisplay", "BitBtn1", "BitBtn2", "BitBtn3"};
    QTest::newRow("stepper") << "frmStepper"
                             << QStringList{"btnINI", "btnStart", "SpinEdit1", "btnClose", "rbtnCW", "Toggle1"};
}

// Tab from the control the window opens on comes round through every control; Shift+Tab goes
// the same way back.
void TestAccessibility::tabAndShiftTabReachEveryControl()
{
    QFETCH(QString, window);
    QFETCH(QStringList, cycle);
    QWidget *panel = this->window(window);
    panel->show();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QCOMPARE(tabCycle(), cycle);

    QStringList backwards;
    for (int i = 0; i < cycle.size(); ++i) {
        backwards << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    }
    QCOMPARE(QApplication::focusWidget()->objectName(), cycle.first());
    QStringList reversed(cycle.crbegin(), cycle.crend() - 1);
    reversed.prepend(cycle.first());
    QCOMPARE(backwards, reversed);
    panel->hide();
}

// Reached by Tab, a toggle shows a ring in the highlight colour along its edge, two pixels
// wide, where it has none without the focus.
void TestAccessibility::toggleFocusMarkIsPlain()
{
    Tfrm16Relay *panel = m_windows->frm16Relay;
    panel->show();
    panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(panel));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    TToggle *toggle = findToggle(panel, 1);
    QCOMPARE(QApplication::focusWidget(), toggle);

    const QColor highlight = toggle->palette().color(QPalette::Highlight);
    const auto ringPixels = [&](const QImage &image) {
        int count = 0;
        const int middle = image.height() / 2;
        for (int x : {0, 1, image.width() - 2, image.width() - 1})
            count += QColor(image.pixel(x, middle)) == highlight;
        return count;
    };
    const QImage focused = toggle->grab().toImage();
    QCOMPARE(ringPixels(focused), 4);
    QTest::keyClick(toggle, Qt::Key_Tab);
    QCOMPARE(ringPixels(toggle->grab().toImage()), 0);
    panel->hide();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
