#pragma once

// PanelWindow: what every board panel shares as a window. It is created hidden at a fixed
// place on the screen, hides when closed, runs FormClose on its close event whatever closes
// it, and lets Esc press its cancel button while that button is enabled.
//
// A button's mnemonic (Alt+letter) presses the button at once, in the order the keys arrive,
// rather than in Qt's animated click 100 ms later: a close that follows it (Esc, the close
// box, a close request) then runs after it, and nothing of the panel runs once its close
// steps have run.

#include <QDialog>
#include <QList>

class QAbstractButton;
class QComboBox;
class QGroupBox;
class QPushButton;
class TKivOcx;

class PanelWindow : public QDialog {
    Q_OBJECT

public:
    // The window's close event, whatever closes the window.
    virtual void FormClose() {}

protected:
    struct Frame {
        QPoint topLeft;    // the frame's place on the screen
        QSize clientSize;  // the size of the window's inside
        bool resizable = false;
        bool maximizeBox = resizable; // a resizable window may still go without one
    };

    PanelWindow(QWidget *parent, const QString &name, const QString &caption, const Frame &frame);

    // The button that Esc presses; a panel has exactly one.
    void setCancelButton(QAbstractButton *button) { m_cancelButton = button; }

    // Places a push button the way the panels' buttons behave: Enter in another control does
    // not press it.
    QPushButton *addButton(const QString &name, const QString &caption, const QRect &geometry,
                           QWidget *parent = nullptr);

    // The close button: a push button with the cancel glyph that Esc presses.
    QPushButton *addCloseButton(const QString &name, const QString &caption, const QRect &geometry);

    // The window's digital I/O control, KivOcx1.
    TKivOcx *addDeviceControl(const QPoint &topLeft);

    // What the text of a connector choice names, compared exactly: "Port A" is the first
    // 8255 (CN1), "Port B" the second; any other text names none.
    enum class Connector { None, PortA, PortB };
    static Connector chosenConnector(const QComboBox *choice);

    // Writes 0 to every port of both 8255s: every output of the card off.
    static void writeZeroToEveryPort(TKivOcx *control);

    // The connector choice: an editable combo box offering "Port A" and "Port B" and showing
    // `text`; typed text stays as typed, neither completed nor added to the list.
    QComboBox *addPortChoice(const QString &name, const QRect &geometry, const QString &text);

    QGroupBox *addGroupBox(const QString &name, const QString &caption, const QRect &geometry);

    // The eight labels "LED<k>" of a row, from `firstNumber` on, one per place (48 px apart)
    // from `firstPlace` in `box`. They name the places whichever connector is chosen.
    static void addPlaceLabels(QGroupBox *box, int firstNumber, QPoint firstPlace);

    // Names a lamp or toggle after the part of the board it stands for and the line it
    // reaches, so that a screen reader tells it from its neighbours: "Relay 3, CN1 PA2".
    static void nameAfterLine(QWidget *control, const QString &part, int channel);

    // Gives the window's direct children the keyboard order listed, first to last.
    static void setTabOrderOf(const QList<QWidget *> &order);

    // Converts an outer window size into the size of the inside, for windows whose size is
    // given with their frame: a sizing border of 4 px on each side and a 19 px caption.
    static QSize insideOf(QSize outerSize) { return outerSize - QSize(8, 27); }

    // For the panels that disable the launcher while they show: hides the window, then enables
    // the launcher and gives it the focus.
    void hideGivingBackLauncher(QWidget *launcher);

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractButton *m_cancelButton = nullptr;
};
