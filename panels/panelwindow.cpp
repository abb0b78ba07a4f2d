#include "panelwindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

PanelWindow::PanelWindow(QWidget *parent, const QString &name, const QString &caption,
                         const Frame &frame)
    : QDialog(parent)
{
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                            | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                            | Qt::WindowCloseButtonHint;
    if (frame.maximizeBox)
        flags |= Qt::WindowMaximizeButtonHint;
    setWindowFlags(flags);
    setObjectName(name);
    setWindowTitle(caption);
    setSizeGripEnabled(false);

    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    setFont(font);

    if (frame.resizable)
        resize(frame.clientSize);
    else
        setFixedSize(frame.clientSize);
    move(frame.topLeft);
}

QPushButton *PanelWindow::addButton(const QString &name, const QString &caption,
                                    const QRect &geometry, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent ? parent : this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    return button;
}

void PanelWindow::setTabOrderOf(const QList<QWidget *> &order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void PanelWindow::giveBackLauncher(QWidget *launcher)
{
    launcher->setEnabled(true);
    launcher->activateWindow();
    launcher->setFocus();
}

void PanelWindow::closeEvent(QCloseEvent *event)
{
    FormClose();
    QDialog::closeEvent(event);
}

void PanelWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancelButton && m_cancelButton->isEnabled())
            m_cancelButton->click();
        return;
    }
    QDialog::keyPressEvent(event);
}
