#pragma once

// PanelWindow: what every board panel shares as a window. It is created hidden at a fixed
// place on the screen, hides when closed, runs FormClose on its close event whatever closes
// it, and lets Esc press its cancel button while that button is enabled.

#include <QDialog>
#include <QList>

class QAbstractButton;
class QPushButton;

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

    // Gives the window's direct children the keyboard order listed, first to last.
    static void setTabOrderOf(const QList<QWidget *> &order);

    // Converts an outer window size into the size of the inside, for windows whose size is
    // given with their frame: a sizing border of 4 px on each side and a 19 px caption.
    static QSize insideOf(QSize outerSize) { return outerSize - QSize(8, 27); }

    // For the panels that disable the launcher while they show: enables it and focuses it.
    static void giveBackLauncher(QWidget *launcher);

    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAbstractButton *m_cancelButton = nullptr;
};
