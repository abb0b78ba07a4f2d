// The launcher: the eight windows and their order, its pictures and captions, and how it
// opens the panels (modal, or modeless after a confirmation with the launcher disabled); the
// program's icon, and a window that shows once the first is drawn.

#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "app/main8255.h"
#include "app/programicon.h"
#include "panels/io/relay16.h"
#include "app/showafterfirstpaint.h"
#include "app/windows.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QAccessible>
#include <QtTest>

// Runs each test on a fresh set of windows that init() builds and cleanup() destroys, once for
// each data row. init() replaces the launcher's modal showing and its confirmation with hooks that
// note the panel's name or the question and return at once, so a click can be checked on the next
// line. Two tests build the windows again without these hooks, to go through the real nested loop;
// there a timer started beforehand has to act on the panel and close it. The functions ending in
// _data fill the tables that the tests of the same name fetch from.
class TestLauncher : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowsAreCreatedOnceInOrder_data();
    void windowsAreCreatedOnceInOrder();
    void pictures_data();
    void pictures();
    void captionsFitTheirBoxes();
    void pictureClicksOpenModalPanels_data();
    void pictureClicksOpenModalPanels();
    void confirmationsOpenModelessPanels_data();
    void confirmationsOpenModelessPanels();
    void confirmationBox();
    void modalPanelRunsInANestedLoopBlockingTheLauncherOnly();
    void quitEndsOnlyWhenNoPanelShows_data();
    void quitEndsOnlyWhenNoPanelShows();
    void linesOpenFromCtrlLAndTheContextMenu();
    void onlyTheBoardPicturesTellOfTheLinesWindow();
    void boardsOpenFromTheKeyboardThroughTheContextMenu_data();
    void boardsOpenFromTheKeyboardThroughTheContextMenu();
    void linesOpenFromCtrlLInAShownPanel_data();
    void linesOpenFromCtrlLInAShownPanel();
    void programIconHasTheWindowSizes();
    void firstWindowShowsWithTheProgramIcon();
    void nextWindowShowsOnceTheFirstIsDrawn();

private:
    // Searches the launcher's whole tree of children, which takes in the modal panels too, as they
    // are its children. An unknown name gives null, so a test that can't be sure of the name must
    // check the result before using it.
    QWidget *child(const QString &name) const { return m_windows->frmMain->findChild<QWidget *>(name); }

    // Owns the launcher and the panels. Assigning a new set destroys the old one along with the
    // hooks installed in it.
    std::unique_ptr<Windows> m_windows;
    // Object names of the panels handed to the modal hook, in the order they came; the hook
    // doesn't show them, so they stay hidden.
    QStringList m_shownModally;
    // The questions asked through the confirmation hook, in order, whatever the answer was.
    QStringList m_questions;
    // What the confirmation hook replies. It is read when the question comes, so a test may change
    // it after init() has installed the hook.
    bool m_answer = true;
};

void TestLauncher::init()
{
    m_windows = std::make_unique<Windows>();
    m_shownModally.clear();
    m_questions.clear();
    m_answer = true;
    // Without this hook a click on a board's picture would not return until the panel closed, as
    // the real showing runs a nested event loop.
    m_windows->frmMain->setModalShow([this](QDialog *panel) { m_shownModally << panel->objectName(); });
    m_windows->frmMain->setConfirmation([this](const QString &question) {
        m_questions << question;
        return m_answer;
    });
    // Shown after the hooks are in place, so that no input can reach the real modal showing or a
    // real question box.
    m_windows->frmMain->show();
    // A failure here makes Qt Test skip the test function, so the tests can rely on an exposed
    // launcher.
    QVERIFY(QTest::qWaitForWindowExposed(m_windows->frmMain.get()));
}

void TestLauncher::cleanup()
{
    m_windows.reset();
}

// One row for each window: its place in the creation order, object name, title and position. The
// index is both the list position checked and the mark of the launcher, which is 0.
void TestLauncher::windowsAreCreatedOnceInOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("place");

    QTest::newRow("launcher") << 0 << "frmMain" << "8255 and ZOBLET DIO" << QPoint(262, 109);
    QTest::newRow("16 relay") << 1 << "frm16Relay" << "ZOBLET 16 RELAY OUTPUT" << QPoint(202, 114);
    QTest::newRow("8 photo / 8 SSR") << 2 << "frm8SSR8pho" << "8 Photo Input / 8 SSR Output Board" << QPoint(192, 107);
    QTest::newRow("16 photo") << 3 << "frm16Photo" << "16 Photo Isolator" << QPoint(201, 144);
    QTest::newRow("LCD") << 4 << "frmLCD" << "LCD Display" << QPoint(281, 144);
    QTest::newRow("keypad") << 5 << "frmKeyboard" << "LCD Keyboard" << QPoint(208, 162);
    QTest::newRow("8 relay / 8 photo") << 6 << "frm8Relay8Photo" << "8 Output Relay / 8 Photo Isolator" << QPoint(215, 128);
    QTest::newRow("stepper") << 7 << "frmStepper" << "Stepper Motor Control" << QPoint(300, 217);
}

void TestLauncher::windowsAreCreatedOnceInOrder()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QPoint, place);
    // The list size is compared before indexing, and a failed QCOMPARE returns from the test, so
    // index 7 can't run past a shorter list.
    const QList<QWidget *> windows = m_windows->inCreationOrder();
    QCOMPARE(windows.size(), 8);
    QWidget *window = windows[index];
    QCOMPARE(window->objectName(), name);
    QCOMPARE(window->windowTitle(), caption);
    QCOMPARE(window->pos(), place);
    // The modal panels are dialogs, which remain windows of their own although they have the
    // launcher as parent.
    QVERIFY(window->isWindow());
    QCOMPARE(window->isVisible(), index == 0);
    // The LCD and keypad panels stay out of the launcher's children, or disabling it would
    // disable them too; the modal ones are its children, so their modality blocks it alone.
    const bool modeless = name == QLatin1String("frmLCD") || name == QLatin1String("frmKeyboard");
    // Both sides are booleans. For frm16Relay, index 1 and not modeless, the parent must be the
    // launcher; for frmLCD, index 4, it must not be; the launcher itself, index 0, gives false on
    // both sides.
    QCOMPARE(window->parentWidget() == m_windows->frmMain.get(), index != 0 && !modeless);
}

void TestLauncher::programIconHasTheWindowSizes()
{
    const QIcon icon = programIcon();
    // The lists are compared in order, so 48 must come before 128 as well as be present.
    QCOMPARE(icon.availableSizes(), (QList<QSize>{{48, 48}, {128, 128}}));
    // QIcon may hand back a smaller pixmap than the one asked for, so the size of what it returns
    // is compared too.
    for (const QSize &size : icon.availableSizes())
        QCOMPARE(icon.pixmap(size).size(), size);
}

void TestLauncher::firstWindowShowsWithTheProgramIcon()
{
    QWidget window;
    showWithProgramIcon(window);
    QVERIFY(window.isVisible());
    // The icon is read from the native window's handle, which is null until the widget has been
    // shown.
    QCOMPARE(window.windowHandle()->icon().availableSizes(), programIcon().availableSizes());
    // The application's icon outlives this test's window, so it is set back to an empty one for
    // the tests that follow.
    QApplication::setWindowIcon(QIcon());
}

void TestLauncher::nextWindowShowsOnceTheFirstIsDrawn()
{
    QWidget first;
    QWidget next;
    // Built before first is shown, so that it is there for the first drawing, and kept alive until
    // the end of the test.
    const ShowAfterFirstPaint order(first, next);
    first.show();
    // Checked straight after show(), before the test waits on the event loop: next must not appear
    // together with first.
    QVERIFY(!next.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&first));
    // Exposure and the showing of next need not fall in the same pass of the event loop, so this
    // polls rather than checks once.
    QTRY_VERIFY(next.isVisible());
}

// Hint and hand are separate columns because they don't go together: Image8 has the hand without a
// hint, and Image2 has neither.
void TestLauncher::pictures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("hand");

    const QString run = QStringLiteral("Click to RUN");
    QTest::newRow("Image1") << "Image1" << QRect(216, 24, 89, 57) << run << true;
    QTest::newRow("Image2") << "Image2" << QRect(16, 168, 113, 81) << QString() << false;
    QTest::newRow("Image3") << "Image3" << QRect(216, 120, 97, 57) << run << true;
    QTest::newRow("Image4") << "Image4" << QRect(216, 216, 97, 57) << run << true;
    // The space at the end belongs to the expected text, as the tool tip is compared exactly.
    QTest::newRow("Image5") << "Image5" << QRect(208, 304, 97, 65) << QStringLiteral("Click to RUN ") << true;
    QTest::newRow("Image6") << "Image6" << QRect(24, 24, 73, 97) << run << true;
    QTest::newRow("Image7") << "Image7" << QRect(120, 40, 65, 41) << run << true;
    QTest::newRow("Image8") << "Image8" << QRect(24, 296, 73, 49) << QString() << true;
}

void TestLauncher::pictures()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, hint);
    QFETCH(bool, hand);
    auto *picture = qobject_cast<QLabel *>(child(name));
    QVERIFY(picture);
    QCOMPARE(picture->geometry(), geometry);
    QCOMPARE(picture->toolTip(), hint);
    // A widget without a cursor of its own reports its parent's, so the arrow expected for Image2
    // also holds the launcher to the plain arrow.
    QCOMPARE(picture->cursor().shape(), hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QVERIFY(picture->hasScaledContents());
    picture->grab(); // decoded when first drawn
    QVERIFY(!picture->pixmap().isNull());
    QCOMPARE(picture->focusPolicy(), Qt::NoFocus);
}

// Looks up Label1 to Label9 by number, so the order of the expected captions is the order of the
// label numbers.
void TestLauncher::captionsFitTheirBoxes()
{
    const QStringList captions{"16 Relay Output", "8 Relay Output / 8 Photo Isolator",
                               "8 Photo Isolator / 8 Output SSR", "16 Photo Input", "LCD Keyboard",
                               "LCD Display", "PCI 8255", "Stepper Motor", "Control Board"};
    QStringList shown;
    for (int k = 1; k <= 9; ++k) {
        auto *label = qobject_cast<QLabel *>(child(QStringLiteral("Label%1").arg(k)));
        QVERIFY(label);
        shown << label->text();
        // A wrapped caption may grow downwards, so the height it needs at its present width is
        // measured against its height; a single line is measured by width. A wrapped label 26 high
        // passes while its text needs 26 pixels or fewer.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().width();
        const int has = label->wordWrap() ? label->height() : label->width();
        QVERIFY2(needed <= has, qPrintable(label->text()));
    }
    QCOMPARE(shown, captions);
    // The two wrapped captions keep to two lines, so that they stay clear of the pictures below.
    QCOMPARE(child(QStringLiteral("Label2"))->height(), 26);
    QCOMPARE(child(QStringLiteral("Label3"))->height(), 26);
}

// The last two rows click places that must do nothing: the picture of the card and a caption.
void TestLauncher::pictureClicksOpenModalPanels_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("panel"); // empty: nothing opens
    QTest::newRow("Image1") << "Image1" << "frm16Relay";
    QTest::newRow("Image3") << "Image3" << "frm8Relay8Photo";
    QTest::newRow("Image4") << "Image4" << "frm8SSR8pho";
    QTest::newRow("Image5") << "Image5" << "frm16Photo";
    QTest::newRow("Image8") << "Image8" << "frmStepper";
    QTest::newRow("Image2, the card") << "Image2" << QString();
    QTest::newRow("a caption") << "Label1" << QString();
}

void TestLauncher::pictureClicksOpenModalPanels()
{
    QFETCH(QString, clicked);
    QFETCH(QString, panel);
    QTest::mouseClick(child(clicked), Qt::LeftButton);
    // Comparing the whole list also catches a panel opened twice: Image1 must give exactly one
    // entry, frm16Relay, and Image2 an empty list.
    QCOMPARE(m_shownModally, panel.isEmpty() ? QStringList() : QStringList{panel});
    QVERIFY(m_questions.isEmpty());
    // A modal panel blocks the launcher through its modality, so the launcher is not disabled for
    // it, unlike for the two modeless panels.
    QVERIFY(m_windows->frmMain->isEnabled());
}

// The rows answered with no still name the panel, because the test checks that this very window
// stays hidden.
void TestLauncher::confirmationsOpenModelessPanels_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("panel");
    QTest::newRow("LCD, yes") << "Image7" << true << "LCD connected to CN1 of 8255?" << "frmLCD";
    QTest::newRow("LCD, no") << "Image7" << false << "LCD connected to CN1 of 8255?" << "frmLCD";
    QTest::newRow("keypad, yes") << "Image6" << true << "Keyboard connected to CN1 of 8255?" << "frmKeyboard";
    QTest::newRow("keypad, no") << "Image6" << false << "Keyboard connected to CN1 of 8255?" << "frmKeyboard";
}

void TestLauncher::confirmationsOpenModelessPanels()
{
    QFETCH(QString, clicked);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(QString, panel);
    m_answer = answer;
    // The two panels have different types, so both are cast to QWidget for the conditional to have
    // one type.
    QWidget *window = clicked == QLatin1String("Image7") ? static_cast<QWidget *>(m_windows->frmLCD.get())
                                                        : static_cast<QWidget *>(m_windows->frmKeyboard.get());
    QCOMPARE(window->objectName(), panel);

    QTest::mouseClick(child(clicked), Qt::LeftButton);
    QCOMPARE(m_questions, QStringList{question});
    QVERIFY(m_shownModally.isEmpty());
    QCOMPARE(window->isVisible(), answer);
    // The launcher is disabled exactly when the panel was opened: a no must leave it usable, or
    // nothing could be opened any more.
    QCOMPARE(m_windows->frmMain->isEnabled(), !answer);
    // Disabling a widget disables its child widgets, so this fails if the panel ever becomes part
    // of the launcher.
    QVERIFY(window->isEnabled());
    if (!answer)
        return;

    // The panel takes the keyboard at once, as a modal one does: Esc, where the focus is, closes it.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The focus widget may be null while no window of the program has focus, so that is tested
    // before its window is asked for.
    QVERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == window);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(m_windows->frmMain->isEnabled());
    // Back on the launcher, the keyboard is on its one control, which Space presses.
    QTRY_COMPARE(QApplication::focusWidget(), m_windows->frmMain->btnQuit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(!m_windows->frmMain->isVisible());
}

// Examines the real question box, which the other tests replace by a hook. It is shown with
// show(), which doesn't wait for an answer, so its buttons and place can be read.
void TestLauncher::confirmationBox()
{
    const std::unique_ptr<QMessageBox> box = TfrmMain::confirmationBox(QStringLiteral("LCD connected to CN1 of 8255?"));
    QCOMPARE(box->windowTitle(), QStringLiteral("Confirm"));
    QCOMPARE(box->text(), QStringLiteral("LCD connected to CN1 of 8255?"));
    QCOMPARE(box->icon(), QMessageBox::Question);
    QCOMPARE(box->buttons().size(), 2);
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("&Yes"));
    // Enter and Esc give opposite answers: Yes is the default button, while Esc, or closing the
    // box, counts as No.
    QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
    QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("&No"));

    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // QRect::center() rounds to whole pixels, for instance 959 for a span of 1920 from 0, so box
    // and screen may differ by one pixel without being off centre.
    const QPoint offCentre = box->frameGeometry().center() - box->screen()->availableGeometry().center();
    QVERIFY2(qAbs(offCentre.x()) <= 1 && qAbs(offCentre.y()) <= 1,
             qPrintable(QStringLiteral("%1, %2 off the screen's centre").arg(offCentre.x()).arg(offCentre.y())));
}

void TestLauncher::modalPanelRunsInANestedLoopBlockingTheLauncherOnly()
{
    m_windows = std::make_unique<Windows>(); // with the real modal showing
    m_windows->frmMain->show();
    Tfrm16Relay *panel = m_windows->frm16Relay;

    bool sawModal = false;
    QWidget bench; // stands for the bench: another window of the program
    bench.show();
    // Started before the click, because Image1Click() returns only after the panel has closed. The
    // timer fires inside the nested loop, and the locals it captures by reference are still alive
    // there.
    QTimer::singleShot(0, panel, [&] {
        sawModal = panel->isVisible() && QApplication::activeModalWidget() == panel
                   && panel->windowModality() == Qt::WindowModal && bench.isEnabled();
        panel->close();
    });
    // The panel is the timer's context object, so a timer still pending when the panel is
    // destroyed is dropped with it.
    QTimer::singleShot(5000, panel, &QWidget::close); // a safety net, so that a fault fails fast
    // Returns once the timer above has closed the panel; the checks after it therefore see the
    // state that the nested loop left behind.
    m_windows->frmMain->Image1Click();
    QVERIFY(sawModal);
    QVERIFY(!panel->isVisible());
    QVERIFY(m_windows->frmMain->isEnabled());
}

void TestLauncher::quitEndsOnlyWhenNoPanelShows_data()
{
    QTest::addColumn<int>("key"); // 0: a click
    QTest::newRow("click") << 0;
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Return") << int(Qt::Key_Return);
}

void TestLauncher::quitEndsOnlyWhenNoPanelShows()
{
    QFETCH(int, key);
    // A disabled launcher is the state it is in while a modeless panel shows. close() then returns
    // false, which means the close event was refused.
    m_windows->frmMain->setEnabled(false);
    QVERIFY(!m_windows->frmMain->close());
    QVERIFY(m_windows->frmMain->isVisible());

    m_windows->frmMain->setEnabled(true);
    // Strong focus lets both Tab and a click reach the button, which the Space and Return rows
    // depend on.
    QCOMPARE(m_windows->frmMain->btnQuit->focusPolicy(), Qt::StrongFocus);
    if (key == 0)
        QTest::mouseClick(m_windows->frmMain->btnQuit, Qt::LeftButton);
    else
        QTest::keyClick(m_windows->frmMain->btnQuit, Qt::Key(key));
    QVERIFY(!m_windows->frmMain->isVisible());
}

// The Lines window is offered by an action of the launcher's own: Ctrl+L and its context menu,
// with no control added to the window, so that Close stays its one focusable control.
void TestLauncher::linesOpenFromCtrlLAndTheContextMenu()
{
    int opened = 0;
    m_windows->frmMain->offerLines([&opened] { ++opened; });
    m_windows->frmMain->activateWindow();
    // A shortcut fires only in the active window, so the key must wait for the activation.
    QVERIFY(QTest::qWaitForWindowActive(m_windows->frmMain.get()));
    QTest::keyClick(m_windows->frmMain->btnQuit, Qt::Key_L, Qt::ControlModifier);
    QCOMPARE(opened, 1);
    QVERIFY(m_windows->frmMain->isVisible());

    QCOMPARE(m_windows->frmMain->contextMenuPolicy(), Qt::ActionsContextMenu);
    const QList<QAction *> menu = m_windows->frmMain->actions();
    // The Lines action comes last, after the boards. Its text ends in the single ellipsis
    // character, not in three dots.
    QCOMPARE(menu.last()->text(), QStringLiteral("&Lines…"));
    menu.last()->trigger();
    QCOMPARE(opened, 2);

    QStringList focusable;
    // findChildren() also goes into the modal panels, whose controls belong to other windows;
    // comparing window() keeps the launcher's own.
    for (const QWidget *widget : m_windows->frmMain->findChildren<QWidget *>()) {
        if (widget->window() == m_windows->frmMain.get() && widget->focusPolicy() != Qt::NoFocus)
            focusable << widget->objectName();
    }
    QCOMPARE(focusable, QStringList{QStringLiteral("btnQuit")});

    int described = 0;
    for (const QLabel *picture : m_windows->frmMain->findChildren<QLabel *>()) {
        const QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(const_cast<QLabel *>(picture));
        // Counts the pictures that present themselves as buttons to assistive tools. Captions and
        // the picture of the card don't, so nine labels and eight pictures come down to seven.
        if (accessible && accessible->role() == QAccessible::Button) {
            QVERIFY2(accessible->text(QAccessible::Description).contains(QLatin1String("Ctrl+L opens the Lines window")),
                     qPrintable(accessible->text(QAccessible::Name)));
            ++described;
        }
    }
    QCOMPARE(described, 7);
}

// Every window's controls are looked at, the panels' place labels and lamps among them: the
// launcher's seven board pictures, and nothing else, say how to reach the Lines window.
void TestLauncher::onlyTheBoardPicturesTellOfTheLinesWindow()
{
    m_windows->frmMain->offerLines([] {});
    QStringList telling;
    for (QWidget *window : m_windows->inCreationOrder()) {
        for (const QWidget *widget : window->findChildren<QWidget *>()) {
            // Both places where a widget can carry the words are joined, so finding them in either
            // one counts.
            const QString said = widget->accessibleDescription() + widget->toolTip();
            if (said.contains(QLatin1String("Lines window")))
                telling << widget->window()->objectName() + QLatin1Char('.') + widget->objectName();
        }
    }
    telling.removeDuplicates(); // the modal panels are the launcher's children, so met twice
    // Sorting makes the result independent of the order in which the windows and their children
    // are visited.
    telling.sort();
    QCOMPARE(telling, (QStringList{"frmMain.Image1", "frmMain.Image3", "frmMain.Image4", "frmMain.Image5",
                                   "frmMain.Image6", "frmMain.Image7", "frmMain.Image8"}));
}

void TestLauncher::boardsOpenFromTheKeyboardThroughTheContextMenu_data()
{
    QTest::addColumn<QKeyCombination>("opening");
    QTest::addColumn<QList<int>>("inTheMenu"); // the keys pressed in the open menu
    QTest::addColumn<QString>("panel");        // empty: none opens
    QTest::addColumn<QString>("question");     // empty: none is asked

    const QKeyCombination menuKey(Qt::Key_Menu);
    const QKeyCombination shiftF10(Qt::ShiftModifier, Qt::Key_F10);
    // The first Down selects the first entry, so the count is the board's place in the menu:
    // downs(3) is Down three times, then Return, which runs the third entry.
    const auto downs = [](int count) { return QList<int>(count, Qt::Key_Down) << Qt::Key_Return; };
    QTest::newRow("16 relays") << menuKey << downs(1) << "frm16Relay" << "";
    QTest::newRow("8 relays / 8 photo") << menuKey << downs(2) << "frm8Relay8Photo" << "";
    QTest::newRow("8 photo / 8 SSR") << menuKey << downs(3) << "frm8SSR8pho" << "";
    QTest::newRow("16 photo") << menuKey << downs(4) << "frm16Photo" << "";
    QTest::newRow("keypad") << menuKey << downs(5) << "frmKeyboard" << "Keyboard connected to CN1 of 8255?";
    QTest::newRow("LCD") << menuKey << downs(6) << "frmLCD" << "LCD connected to CN1 of 8255?";
    QTest::newRow("stepper") << menuKey << downs(7) << "frmStepper" << "";
    QTest::newRow("Shift+F10, 16 photo") << shiftF10 << downs(4) << "frm16Photo" << "";
    QTest::newRow("Shift+F10, LCD by its mnemonic") << shiftF10 << QList<int>{Qt::Key_D} << "frmLCD"
                                                    << "LCD connected to CN1 of 8255?";
    QTest::newRow("stepper by its mnemonic") << menuKey << QList<int>{Qt::Key_M} << "frmStepper" << "";
    // An entry is selected first, so that Esc is shown to drop a selection and not just close an
    // untouched menu.
    QTest::newRow("Esc") << menuKey << QList<int>{Qt::Key_Down, Qt::Key_Escape} << "" << "";
}

// The pictures take no focus, which stays on Close: the Menu key or Shift+F10 opens the context
// menu, which names the seven boards above "Lines...", and an arrow and Return, or a board's
// mnemonic, open its panel as a click on its picture does, a confirmation first where one asks.
void TestLauncher::boardsOpenFromTheKeyboardThroughTheContextMenu()
{
    QFETCH(QKeyCombination, opening);
    QFETCH(QList<int>, inTheMenu);
    QFETCH(QString, panel);
    QFETCH(QString, question);
    m_windows->frmMain->offerLines([] {});
    m_windows->frmMain->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_windows->frmMain.get()));
    QCOMPARE(QApplication::focusWidget(), m_windows->frmMain->btnQuit);

    QStringList offered;
    // Opening the menu holds up the key click below until the menu closes, so the keys for the
    // menu are sent from a timer that fires while it is open. With no menu found, offered stays
    // empty and the comparison further down fails.
    QTimer::singleShot(0, m_windows->frmMain.get(), [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (const QAction *action : menu->actions())
            offered << (action->isSeparator() ? QStringLiteral("-") : action->text());
        for (int key : inTheMenu)
            QTest::keyClick(menu, Qt::Key(key));
    });
    // A safety net, so that a menu left open fails the test rather than hangs it.
    QTimer::singleShot(5000, m_windows->frmMain.get(), [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::keyClick(m_windows->frmMain->btnQuit, opening.key(), opening.keyboardModifiers());

    // The hook-free part of the path: the menu's texts with their mnemonics, and a dash standing
    // for the separator above the Lines entry.
    QCOMPARE(offered, (QStringList{"16 &Relay Output", "&8 Relay Output / 8 Photo Isolator",
                                   "8 Photo Isolator / 8 Output &SSR", "16 &Photo Input", "LCD &Keyboard",
                                   "LCD &Display", "Stepper &Motor Control Board", "-", "&Lines…"}));
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(m_questions, question.isEmpty() ? QStringList() : QStringList{question});
    // Joins the two ways a panel can open: modal ones are in the hook's list and stay hidden,
    // modeless ones are found by being visible. For the LCD row the list starts empty and frmLCD
    // is added by the loop.
    QStringList opened = m_shownModally;
    for (QWidget *window : m_windows->inCreationOrder()) {
        if (window != m_windows->frmMain.get() && window->isVisible())
            opened << window->objectName();
    }
    QCOMPARE(opened, panel.isEmpty() ? QStringList() : QStringList{panel});
}

void TestLauncher::linesOpenFromCtrlLInAShownPanel_data()
{
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("panel");
    QTest::newRow("16 relays, modal") << "Image1" << "frm16Relay";
    QTest::newRow("stepper, modal") << "Image8" << "frmStepper";
    QTest::newRow("keypad, modeless") << "Image6" << "frmKeyboard";
    QTest::newRow("LCD, modeless") << "Image7" << "frmLCD";
}

// While a panel shows, the launcher is blocked (a modal panel, in its nested loop) or disabled
// (a modeless one): Ctrl+L, pressed where the panel's focus is, opens the Lines window all the
// same, and the panel stays.
void TestLauncher::linesOpenFromCtrlLInAShownPanel()
{
    QFETCH(QString, clicked);
    QFETCH(QString, panel);
    m_windows = std::make_unique<Windows>(); // with the real modal showing
    // The new windows have no hooks, so the question needs one here, or the keypad and LCD rows
    // would stop at a real box.
    m_windows->frmMain->setConfirmation([](const QString &) { return true; });
    int opened = 0;
    m_windows->frmMain->offerLines([&opened] { ++opened; });
    m_windows->frmMain->show();
    QWidget *window = nullptr;
    for (QWidget *candidate : m_windows->inCreationOrder()) {
        if (candidate->objectName() == panel)
            window = candidate;
    }
    QVERIFY(window);

    bool stayed = false;
    // Serves both kinds of panel: for a modal one it fires in the nested loop that the click below
    // starts, for a modeless one at the latest in the waiting check after the click.
    QTimer::singleShot(0, window, [&] {
        if (QTest::qWaitForWindowActive(window) && QApplication::focusWidget()) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier);
            stayed = window->isVisible();
        }
        // Closes the panel even when it did not become active, as the nested loop of a modal panel
        // ends only with its closing.
        window->close();
    });
    QTimer::singleShot(5000, window, &QWidget::close); // a safety net, so that a fault fails fast
    QTest::mouseClick(child(clicked), Qt::LeftButton);
    // Waiting matters for the modeless rows, where the click returns with the panel still open.
    QTRY_VERIFY(!window->isVisible());
    QCOMPARE(opened, 1);
    QVERIFY(stayed);
}

// Creates the QApplication that widgets need, then runs the private slots in the order the class
// declares them.
QTEST_MAIN(TestLauncher)
#include "tst_launcher.moc"
