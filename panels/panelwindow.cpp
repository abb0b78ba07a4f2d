#include "panels/panelwindow.h"

#include "devices/kivocx.h"
#include "panels/standardicons.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcutEvent>
#include <QStyle>

namespace {

bool isReturnKey(const QKeyEvent &key)
{
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
           && (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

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

QPushButton *PanelWindow::addCloseButton(const QString &name, const QString &caption,
                                         const QRect &geometry)
{
    QPushButton *button = addButton(name, caption, geometry);
    button->setIcon(standardIcon(QStyle::SP_DialogCancelButton));
    setCancelButton(button);
    return button;
}

TKivOcx *PanelWindow::addDeviceControl(const QPoint &topLeft)
{
    auto *control = new TKivOcx(this);
    control->setObjectName(QStringLiteral("KivOcx1"));
    control->setGeometry({topLeft, QSize(32, 32)});
    return control;
}

QComboBox *PanelWindow::addPortChoice(const QString &name, const QRect &geometry, const QString &text)
{
    auto *choice = new QComboBox(this);
    choice->setObjectName(name);
    choice->setGeometry(geometry);
    choice->setEditable(true);
    // Without a completer the box keeps exactly what was typed: Qt's own completes "P" to
    // "Port A" at once, and turns "port b" into "Port B" when the focus leaves.
    choice->setCompleter(nullptr);
    choice->setInsertPolicy(QComboBox::NoInsert);
    choice->addItems({QStringLiteral("Port A"), QStringLiteral("Port B")});
    choice->setEditText(text);
    // No label names the box on the window; a screen reader says what it chooses.
    choice->setAccessibleName(QStringLiteral("Connector"));
    choice->lineEdit()->setAccessibleName(QStringLiteral("Connector"));
    choice->view()->setAccessibleName(QStringLiteral("Connectors"));
    return choice;
}

PanelWindow::Connector PanelWindow::chosenConnector(const QComboBox *choice)
{
    const QString text = choice->currentText();
    if (text == QLatin1String("Port A"))
        return Connector::PortA;
    if (text == QLatin1String("Port B"))
        return Connector::PortB;
    return Connector::None;
}

void PanelWindow::writeZeroToEveryPort(TKivOcx *control)
{
    constexpr int PortCount = 6;
    for (int port = 0; port < PortCount; ++port)
        control->WriteDigitalPort(port, 0);
}

QGroupBox *PanelWindow::addGroupBox(const QString &name, const QString &caption, const QRect &geometry)
{
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(name);
    box->setGeometry(geometry);
    return box;
}

void PanelWindow::addPlaceLabels(QGroupBox *box, int firstNumber, QPoint firstPlace)
{
    constexpr int PlacesPerRow = 8;
    constexpr int PlaceSpacing = 48;
    for (int k = firstNumber; k < firstNumber + PlacesPerRow; ++k) {
        auto *label = new QLabel(QStringLiteral("LED%1").arg(k), box);
        label->setObjectName(QStringLiteral("Label%1").arg(k));
        label->move(firstPlace + QPoint(PlaceSpacing * (k - firstNumber), 0));
        label->adjustSize();
    }
}

void PanelWindow::nameAfterLine(QWidget *control, const QString &part, int channel)
{
    control->setAccessibleName(QStringLiteral("%1, %2").arg(part, TKivOcx::lineName(channel)));
}

void PanelWindow::setTabOrderOf(const QList<QWidget *> &order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void PanelWindow::hideGivingBackLauncher(QWidget *launcher)
{
    hide();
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

// Every button of the window, created by now, has its mnemonic watched from the first showing
// on (installing the same filter again changes nothing).
void PanelWindow::showEvent(QShowEvent *event)
{
    for (QAbstractButton *button : findChildren<QAbstractButton *>())
        button->installEventFilter(this);
    QDialog::showEvent(event);
}

// A mnemonic that names one button clicks it here and now; one that several buttons share
// keeps Qt's handling, which moves the focus among them. Return or Enter on the push button
// with the focus clicks it, as Space does; the panels have no default button, so that Return
// elsewhere presses nothing.
bool PanelWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent *>(event)->isAmbiguous()) {
        if (auto *button = qobject_cast<QAbstractButton *>(watched)) {
            button->click();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && isReturnKey(*static_cast<QKeyEvent *>(event))) {
        if (auto *button = qobject_cast<QPushButton *>(watched)) {
            button->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
