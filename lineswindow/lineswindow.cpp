#include "lineswindow/lineswindow.h"

#include "lineswindow/linebutton.h"
#include "lineswindow/messagelabel.h"

#include "cards/i8255.h"
#include "cards/lines/linenames.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

using dio::BitsPerPort;
using dio::LinesPerChip;
using dio::lines::CardLines;
using dio::lines::Direction;
using dio::lines::Group;
using dio::lines::LineSpan;
using dio::lines::Outcome;

namespace {

// What the window says of who drives the lines: alone, with no panel shown, with one shown.
const QString Settable = QStringLiteral("The lines can be set here.");
const QString SettableNoPanel = QStringLiteral("No panel is shown: the lines can be set here.");
const QString Watching = QStringLiteral("Watching only: a panel is shown and drives the card. Close the panel to set "
                                        "lines here.");
const QString Legend = QStringLiteral("A lit lamp is a high line: green an output, amber an input.");
const QString ContentionLegend = QStringLiteral("A red ring and OUT! mark a line that the 8255 and the board both drive.");

// A port's rows in a connector's grid: its lamps, their directions, their names, its groups'
// direction boxes.
constexpr int RowsPerPort = 4;
constexpr int InputIndex = 0;
constexpr int OutputIndex = 1;
// A user's name of a line shows whole up to about this many characters, and elided beyond.
constexpr int ShownNameLength = 12;
constexpr int NameGap = 3; // pixels each side of a name

QString connectorName(int device)
{
    return QString::fromStdString(dio::lines::connectorName(device));
}

// "CN1 PA3", "CN2 PB": a line or port as the window's accessible names and messages say it.
QString spoken(LineSpan span)
{
    return QString::fromStdString(dio::lines::spokenName(span));
}

QString spokenName(int channel)
{
    return spoken(LineSpan::line(channel));
}

QString spokenPort(int device, int portOfChip)
{
    return spoken(LineSpan::port(dio::portOf(device, portOfChip)));
}

QString spokenGroup(Group group)
{
    switch (group.which) {
    case Group::PortCLower:
        return connectorName(group.device) + QStringLiteral(" PC0-PC3");
    case Group::PortCUpper:
        return connectorName(group.device) + QStringLiteral(" PC4-PC7");
    default:
        return spokenPort(group.device, group.which);
    }
}

QString groupName(Group group)
{
    return QString::fromStdString(dio::lines::nameOf(group));
}

// The connector's 24 lines, read as one value.
LineSpan connectorSpan(int device)
{
    return {device, 0, LinesPerChip};
}

QString hexByte(unsigned value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

// A scroll area that asks for room for all it holds, where QScrollArea asks for a few lines': the
// window then takes its whole size where the screen has room for it.
class WholeScrollArea final : public QScrollArea {
public:
    QSize sizeHint() const override
    {
        const int frame = 2 * frameWidth();
        return widget()->sizeHint() + QSize(frame, frame);
    }
};

QString drivingQuestion(const QString &device)
{
    return QStringLiteral("Drive the lines of %1? Whatever is plugged into CN1 and CN2 follows what is "
                          "set here: relays may switch, a motor may turn.")
        .arg(device);
}

} // namespace

LinesWindow::LinesWindow(dio::Card &card, dio::LineObservers &observers, QWidget *parent)
    : QWidget(parent, Qt::Window), m_card(card), m_observers(observers), m_lines(std::make_unique<CardLines>(card))
{
    setObjectName(QStringLiteral("frmLines"));
    setWindowTitle(QStringLiteral("Lines"));

    auto *layout = new QVBoxLayout(this);
    lblMode = new QLabel;
    lblMode->setObjectName(QStringLiteral("lblMode"));
    lblMode->setWordWrap(true);
    layout->addWidget(lblMode);
    auto *connectors = new QWidget;
    auto *connectorsLayout = new QVBoxLayout(connectors);
    connectorsLayout->setContentsMargins(0, 0, 0, 0);
    for (int device = 0; device < dio::DeviceCount; ++device)
        connectorsLayout->addWidget(makeConnectorBox(device));
    connectorsLayout->addStretch();
    m_scroller = new WholeScrollArea;
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    m_scroller->setWidget(connectors);
    m_scroller->setAccessibleName(QStringLiteral("Connectors"));
    // Every control in it takes the focus, and tabbing to one scrolls it into view.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_scroller, 1);
    m_legend = new QLabel(Legend);
    m_legend->setObjectName(QStringLiteral("lblLegend"));
    m_legend->setWordWrap(true);
    layout->addWidget(m_legend);
    lblMessage = new MessageLabel;
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    layout->addWidget(lblMessage);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    btnClose = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"));
    btnClose->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    m_refresh.setInterval(RefreshInterval);
    connect(&m_refresh, &QTimer::timeout, this, &LinesWindow::tick);
    lblMode->setText(Settable);
    for (int device = 0; device < dio::DeviceCount; ++device)
        m_toldOutputs[device] = m_observers.lines(device).outputs;
    m_observers.add(this);
}

LinesWindow::~LinesWindow()
{
    m_observers.remove(this);
}

void LinesWindow::setPanelShown(PanelShown panelShown)
{
    m_panelShown = std::move(panelShown);
    lblMode->setText(SettableNoPanel);
    makeRoomForTexts();
}

// Only a card that knows what its boards drive can tell a fight; a real card's window says
// nothing of it.
void LinesWindow::setContention(Contention contention)
{
    m_contention = std::move(contention);
    m_legend->setText(Legend + QLatin1Char(' ') + ContentionLegend);
    makeRoomForTexts();
}

QWidget *LinesWindow::makeConnectorBox(int device)
{
    ConnectorUi &ui = m_connectors[device];
    ui.title = QStringLiteral("%1: ports %2-%3, channels %4-%5")
                   .arg(connectorName(device))
                   .arg(dio::portOf(device, 0))
                   .arg(dio::portOf(device, dio::PortsPerChip - 1))
                   .arg(dio::channelOf(device, 0))
                   .arg(dio::channelOf(device, LinesPerChip - 1));
    auto *box = new QGroupBox(ui.title);
    ui.box = box;
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Wide enough for a contended line's mark, so that no column moves when one shows.
    QFont bold = font();
    bold.setBold(true);
    const int lineWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("OUT!")) + 4;
    for (int bit = 0; bit < BitsPerPort; ++bit) {
        grid->addWidget(new QLabel(QString::number(bit)), 0, 1 + bit, Qt::AlignHCenter);
        grid->setColumnMinimumWidth(1 + bit, lineWidth);
    }
    grid->addWidget(new QLabel(QStringLiteral("Value")), 0, 1 + BitsPerPort);
    for (int portOfChip = 0; portOfChip < dio::PortsPerChip; ++portOfChip)
        addPortRow(grid, device, portOfChip, 1 + RowsPerPort * portOfChip);
    grid->setColumnStretch(BitsPerPort + 3, 1);
    return box;
}

// A port: its lines' lamps, its value and "All low" on one row, the lines' directions under
// them, the user's names of the lines under those (a row that takes no room while no line of the
// port has a name), and the direction boxes of its groups at the bottom.
void LinesWindow::addPortRow(QGridLayout *grid, int device, int portOfChip, int row)
{
    ConnectorUi &ui = m_connectors[device];
    const int port = dio::portOf(device, portOfChip);
    grid->addWidget(new QLabel(spokenPort(device, portOfChip).section(QLatin1Char(' '), 1)), row, 0);
    for (int bit = 0; bit < BitsPerPort; ++bit) {
        const int line = dio::firstLineOfPort(portOfChip) + bit;
        const int channel = dio::channelOf(device, line);
        LineUi &lineUi = ui.lines[line];
        lineUi.button = new LineButton(channel);
        lineUi.button->installEventFilter(this);
        connect(lineUi.button, &LineButton::clicked, this, [this, channel] { toggleLine(channel); });
        grid->addWidget(lineUi.button, row, 1 + bit, Qt::AlignHCenter);
        lineUi.direction = new QLabel;
        lineUi.direction->setObjectName(QStringLiteral("direction%1").arg(channel));
        grid->addWidget(lineUi.direction, row + 1, 1 + bit, Qt::AlignHCenter);
        lineUi.name = new QLabel;
        lineUi.name->setObjectName(QStringLiteral("name%1").arg(channel));
        lineUi.name->setTextFormat(Qt::PlainText);
        // Neighbours' names stay apart, so that each reads as its own line's.
        lineUi.name->setContentsMargins(NameGap, 0, NameGap, 0);
        lineUi.name->hide();
        grid->addWidget(lineUi.name, row + 2, 1 + bit, Qt::AlignHCenter);
        describeLine(device, line);
    }

    PortUi &portUi = ui.ports[portOfChip];
    auto *valueRow = new QHBoxLayout;
    auto *prefix = new QLabel(QStringLiteral("0x"));
    valueRow->addWidget(prefix);
    portUi.value = new QLineEdit(QStringLiteral("00"));
    portUi.value->setObjectName(QStringLiteral("value%1").arg(port));
    // Any number of leading zeros and up to eight digits, more than any port holds: a value too
    // large for the port is refused with the reason on Enter, never cut to one that fits.
    portUi.value->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("0*[0-9A-Fa-f]{0,8}")), portUi.value));
    portUi.value->setFixedWidth(portUi.value->fontMetrics().horizontalAdvance(QStringLiteral("FFW")) + 12);
    portUi.value->setAccessibleName(spokenPort(device, portOfChip) + QStringLiteral(" value in hex"));
    portUi.value->setToolTip(QStringLiteral("The port's value in hex; type a new one and press Enter to write it"));
    prefix->setBuddy(portUi.value);
    valueRow->addWidget(portUi.value);
    grid->addLayout(valueRow, row, 1 + BitsPerPort);
    connect(portUi.value, &QLineEdit::returnPressed, this, [this, port] { writeTypedValue(port); });

    portUi.allLow = new QPushButton(QStringLiteral("All low"));
    portUi.allLow->setObjectName(QStringLiteral("allLow%1").arg(port));
    portUi.allLow->setAccessibleName(spokenPort(device, portOfChip) + QStringLiteral(" all low"));
    portUi.allLow->setToolTip(QStringLiteral("Writes 0 to the port's output lines, as their lamps show them"));
    grid->addWidget(portUi.allLow, row, 2 + BitsPerPort);
    connect(portUi.allLow, &QPushButton::clicked, this, [this, port] { setAllLow(port); });

    const auto addDirectionBox = [&](Group::Which which, int firstBit, int bits) {
        const Group group{device, which};
        ui.directions[which] = makeDirectionBox(group);
        grid->addWidget(ui.directions[which], row + 3, 1 + firstBit, 1, bits, Qt::AlignLeft);
    };
    if (portOfChip == dio::PortC) {
        addDirectionBox(Group::PortCLower, 0, dio::HalfPortWidth);
        addDirectionBox(Group::PortCUpper, dio::HalfPortWidth, dio::HalfPortWidth);
    } else {
        addDirectionBox(Group::Which(portOfChip), 0, BitsPerPort);
    }
}

QComboBox *LinesWindow::makeDirectionBox(Group group)
{
    auto *box = new QComboBox;
    box->setObjectName(QStringLiteral("dir") + groupName(group).remove(QLatin1Char('.')));
    box->addItem(QStringLiteral("%1 in").arg(groupName(group)));
    box->addItem(QStringLiteral("%1 out").arg(groupName(group)));
    // On Linux assistive technology takes a combo box's text as its name: the items name the group.
    box->setAccessibleName(spokenGroup(group) + QStringLiteral(" direction"));
    box->view()->setAccessibleName(spokenGroup(group) + QStringLiteral(" directions"));
    box->setToolTip(QStringLiteral("The direction of %1, set for the whole group as the 8255 does; the "
                                   "chip's other outputs keep their values")
                        .arg(spokenGroup(group)));
    connect(box, &QComboBox::activated, this, [this, group](int index) { changeDirection(group, index); });
    return box;
}

void LinesWindow::askBeforeDriving(const QString &device, Confirmation confirm)
{
    m_device = device;
    m_confirm = std::move(confirm);
    m_confirmed = false;
}

void LinesWindow::setLabels(const dio::LineLabels &labels)
{
    m_labels = labels;
    for (int device = 0; device < dio::DeviceCount; ++device) {
        for (int line = 0; line < LinesPerChip; ++line) {
            describeLine(device, line);
            showName(dio::channelOf(device, line));
        }
    }
}

void LinesWindow::setActiveLow(const dio::ActiveLowLines &lines)
{
    m_activeLow = lines;
    showLines();
    for (int device = 0; device < dio::DeviceCount; ++device) {
        for (int line = 0; line < LinesPerChip; ++line)
            describeLine(device, line);
    }
}

// Under its lamp, elided past a sensible length, with the whole name in its tooltip.
void LinesWindow::showName(int channel)
{
    QLabel *label = nameLabel(channel);
    const QString name = QString::fromStdString(m_labels[channel]);
    const QFontMetrics metrics = label->fontMetrics();
    label->setText(metrics.elidedText(name, Qt::ElideRight, metrics.averageCharWidth() * ShownNameLength));
    label->setToolTip(name);
    label->setAccessibleName(name.isEmpty() ? QString() : spokenName(channel) + QStringLiteral(" name: ") + name);
    label->setVisible(!name.isEmpty());
}

void LinesWindow::panelOpenedCard()
{
    m_lines = std::make_unique<CardLines>(m_card);
}

void LinesWindow::showCardReport(const QString &line)
{
    m_cardReport = line;
    say(line, true);
}

void LinesWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        fitToScreen();
    openCard();
    followPanels();
    followVisibility();
}

void LinesWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_refresh.stop();
}

void LinesWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        followVisibility();
}

// Qt would show the window at most two thirds of the screen high, and at its whole height it may
// not fit the screen at all: where it does not, the connectors scroll, and the window stays on
// the screen with the legend and Close in view.
void LinesWindow::fitToScreen()
{
    // What the connectors need may have changed (the names widen them) without the window's
    // layout hearing of it: what they hold lies in the scroll area, outside its reach.
    m_scroller->updateGeometry();
    layout()->invalidate();
    const QSize room = screen()->availableGeometry().size() - (frameGeometry().size() - size());
    // The mode line and the legend wrap: the height is theirs at the width the window takes.
    QSize fitted(qMin(sizeHint().width(), room.width()), 0);
    fitted.setHeight(layout()->totalHeightForWidth(fitted.width()));
    if (fitted.width() < sizeHint().width())
        fitted.rheight() += m_scroller->horizontalScrollBar()->sizeHint().height();
    if (fitted.height() > room.height()) {
        fitted.setHeight(room.height());
        fitted.setWidth(qMin(room.width(), fitted.width() + m_scroller->verticalScrollBar()->sizeHint().width()));
    }
    resize(fitted);
    keepOnScreen();
}

// The mode line, the legend and the message wrap, and a longer text would take its room from the
// connectors: the window grows to keep them whole while the screen has room for it.
void LinesWindow::makeRoomForTexts()
{
    if (!isVisible() || isMaximized() || isFullScreen())
        return;
    const int room = screen()->availableGeometry().height() - (frameGeometry().height() - height());
    const int wanted = qMin(layout()->totalHeightForWidth(width()), room);
    if (wanted <= height())
        return;
    resize(width(), wanted);
    keepOnScreen();
}

void LinesWindow::keepOnScreen()
{
    const QRect screenArea = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const QPoint overshoot(qMax(0, frame.right() - screenArea.right()), qMax(0, frame.bottom() - screenArea.bottom()));
    const QPoint placed = frame.topLeft() - overshoot;
    move(qMax(placed.x(), screenArea.left()), qMax(placed.y(), screenArea.top()));
}

void LinesWindow::followVisibility()
{
    if (!isVisible() || isMinimized()) {
        m_refresh.stop();
        return;
    }
    // Hidden or minimised, the window saw nothing: a panel may have set the directions meanwhile.
    if (!m_refresh.isActive()) {
        m_refresh.start();
        readDirections();
    }
}

void LinesWindow::closeEvent(QCloseEvent *event)
{
    release();
    event->accept();
    QWidget::closeEvent(event);
    emit closed();
}

// Esc closes the window, as its Close button does.
void LinesWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Arrow keys move among the lamps as they are laid out: left and right along a port, up and
// down to the same bit of the port above or below, across both connectors.
bool LinesWindow::eventFilter(QObject *watched, QEvent *event)
{
    const auto *button = qobject_cast<LineButton *>(watched);
    if (!button || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int channel = button->channel();
    int next = channel;
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Left:
        next = channel % BitsPerPort == 0 ? channel : channel - 1;
        break;
    case Qt::Key_Right:
        next = channel % BitsPerPort == BitsPerPort - 1 ? channel : channel + 1;
        break;
    case Qt::Key_Up:
        next = channel - BitsPerPort;
        break;
    case Qt::Key_Down:
        next = channel + BitsPerPort;
        break;
    default:
        return QWidget::eventFilter(watched, event);
    }
    if (dio::isValidChannel(next)) {
        lineButton(next)->setFocus(Qt::OtherFocusReason);
        m_scroller->ensureWidgetVisible(lineButton(next));
    }
    return true;
}

// Tried again at each showing and each action until the card opens: another program that held
// it may have let it go.
bool LinesWindow::openCard()
{
    if (m_opened)
        return true;
    m_cardReport.clear();
    m_opened = m_card.openAsIs();
    if (!m_opened)
        say(QStringLiteral("The card did not open, so no line can be read or set: %1")
                .arg(m_cardReport.isEmpty() ? QStringLiteral("the card refused it") : m_cardReport),
            true);
    return m_opened;
}

void LinesWindow::tick()
{
    followPanels();
    refresh();
}

void LinesWindow::refresh()
{
    for (int device = 0; device < dio::DeviceCount; ++device) {
        unsigned levels = 0;
        m_readable[device] = m_lines->get(connectorSpan(device), levels);
        m_chips[device].levels = levels;
        m_contended[device] = m_contention ? m_contention(device) : 0;
    }
    showLines();
}

void LinesWindow::readDirections()
{
    for (int device = 0; device < dio::DeviceCount; ++device) {
        m_readable[device] = m_lines->read(device, m_chips[device]);
        m_contended[device] = m_contention ? m_contention(device) : 0;
    }
    showLines();
}

// Told within the call that made the change, on whichever thread made it: the card is read
// again later, from the event loop, never from within another caller's call.
void LinesWindow::linesChanged(int connector, dio::ConnectorLines lines, dio::Nanoseconds)
{
    if (m_toldOutputs[connector].exchange(lines.outputs) != lines.outputs)
        QMetaObject::invokeMethod(this, &LinesWindow::directionsChanged, Qt::QueuedConnection);
}

void LinesWindow::directionsChanged()
{
    if (m_refresh.isActive())
        readDirections();
}

// While a panel shows, the window watches; once none is shown, it may drive again. What it
// drove stays its own to release unless a panel's Initialize took the lines over.
void LinesWindow::followPanels()
{
    const bool shown = m_panelShown && m_panelShown();
    if (shown == m_watching)
        return;
    m_watching = shown;
    for (ConnectorUi &ui : m_connectors) {
        for (LineUi &line : ui.lines)
            line.button->setEnabled(!shown);
        for (PortUi &port : ui.ports) {
            port.value->setEnabled(!shown);
            port.allLow->setEnabled(!shown);
        }
        for (QComboBox *box : ui.directions)
            box->setEnabled(!shown);
    }
    lblMode->setText(shown ? Watching : SettableNoPanel);
    makeRoomForTexts();
    readDirections();
}

void LinesWindow::showLines()
{
    for (int device = 0; device < dio::DeviceCount; ++device) {
        ConnectorUi &ui = m_connectors[device];
        const QString title = m_readable[device] ? ui.title : ui.title + QStringLiteral(" (could not be read)");
        if (ui.box->title() != title)
            ui.box->setTitle(title);
        for (int line = 0; line < LinesPerChip; ++line)
            showLineState(device, line);
        for (int portOfChip = 0; portOfChip < dio::PortsPerChip; ++portOfChip)
            showPortValue(device, portOfChip);
        for (int which = Group::PortA; which <= Group::PortCUpper; ++which) {
            const Group group{device, Group::Which(which)};
            QComboBox *box = directionBox(group);
            const bool output = m_chips[device].outputs() & group.mask();
            box->setCurrentIndex(output ? OutputIndex : InputIndex);
        }
    }
}

void LinesWindow::showPortValue(int device, int portOfChip)
{
    QLineEdit *field = m_connectors[device].ports[portOfChip].value;
    if (field->hasFocus() && field->isModified())
        return;
    const QString shown = hexByte(dio::portBits(shownLevels(device), portOfChip));
    if (field->text() != shown)
        field->setText(shown);
}

void LinesWindow::showLineState(int device, int line)
{
    LineButton *button = m_connectors[device].lines[line].button;
    const bool output = m_chips[device].isOutput(line);
    const bool high = (shownLevels(device) >> line) & 1;
    const bool contended = (m_contended[device] >> line) & 1;
    if (button->showLine(output, high, contended))
        describeLine(device, line);
}

// What a line's lamp and direction say, in words and to assistive technology.
void LinesWindow::describeLine(int device, int line)
{
    const LineUi &ui = m_connectors[device].lines[line];
    const bool output = m_chips[device].isOutput(line);
    const bool high = (shownLevels(device) >> line) & 1;
    const bool contended = (m_contended[device] >> line) & 1;
    const int channel = dio::channelOf(device, line);
    const QString userName = QString::fromStdString(m_labels[channel]);
    const QString named = (m_activeLow[device] >> line) & 1
                              ? (userName.isEmpty() ? QStringLiteral("active-low") : userName + QStringLiteral(", active-low"))
                              : userName;
    const QString name = spokenName(channel) + (named.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(named));
    ui.button->setAccessibleName(name + (high ? QStringLiteral(" level: high") : QStringLiteral(" level: low")));
    const Group group = Group::containing(device, line);
    QString description = output ? QStringLiteral("An output: Space or a click toggles it.")
                                 : QStringLiteral("An input: what is plugged in drives it, so it cannot be "
                                                  "toggled. Set %1 to out to drive it.")
                                       .arg(groupName(group));
    if (contended)
        description += QStringLiteral(" The 8255 and the board both drive this line: they fight over it.");
    ui.button->setAccessibleDescription(description);
    ui.button->setToolTip(name + QStringLiteral(": ") + description);
    ui.direction->setText(contended ? QStringLiteral("OUT!") : output ? QStringLiteral("out") : QStringLiteral("in"));
    ui.direction->setStyleSheet(contended ? QStringLiteral("color: #d01e14; font-weight: bold") : QString());
    ui.direction->setAccessibleName(name + QStringLiteral(" direction: ")
                                    + (output ? QStringLiteral("output") : QStringLiteral("input"))
                                    + (contended ? QStringLiteral(", driven by the board too") : QString()));
}

bool LinesWindow::mayDrive()
{
    if (m_watching || !openCard())
        return false;
    if (m_device.isEmpty() || m_confirmed)
        return true;
    m_confirmed = m_confirm && m_confirm(drivingQuestion(m_device));
    if (!m_confirmed)
        say(QStringLiteral("Nothing was driven: driving the lines of %1 was not confirmed.").arg(m_device));
    return m_confirmed;
}

// Decided by the lines as last read, which follow every change of direction, whoever made it.
void LinesWindow::toggleLine(int channel)
{
    if (!openCard())
        return;
    const int device = dio::chipOfChannel(channel);
    const int line = dio::lineInChip(channel);
    if (!m_chips[device].isOutput(line)) {
        const Group group = Group::containing(device, line);
        say(QStringLiteral("%1 is an input: what is plugged in drives it. Set %2 to out to drive it.")
                .arg(spokenName(channel), groupName(group)),
            true);
        return;
    }
    if (!mayDrive())
        return;
    const bool high = (m_chips[device].levels >> line) & 1;
    tell(m_lines->set(LineSpan::line(channel), high ? 0 : 1));
    readDirections();
}

void LinesWindow::changeDirection(Group group, int index)
{
    if (!mayDrive()) {
        showLines();
        return;
    }
    tell(m_lines->setDirection(group, index == OutputIndex ? Direction::Output : Direction::Input));
    readDirections();
}

void LinesWindow::writeTypedValue(int port)
{
    QLineEdit *field = valueField(port);
    bool ok = false;
    const unsigned value = field->text().toUInt(&ok, 16);
    if (!ok || !mayDrive())
        return;
    field->setModified(false);
    const LineSpan span = LineSpan::port(port);
    tell(m_lines->set(span, value > span.maxValue() ? value : value ^ activeLowBits(span)));
    readDirections();
}

// Port C's halves have their own directions: "All low" writes 0 to the one half that is an
// output when the other is not, else to the whole port, which says why it cannot when no line
// of it is an output.
void LinesWindow::setAllLow(int port)
{
    const int device = dio::chipOfPort(port);
    LineSpan span = LineSpan::port(port);
    if (dio::portInChip(port) == dio::PortC) {
        const std::uint32_t outputs = m_chips[device].outputs();
        const Group lower{device, Group::PortCLower};
        const Group upper{device, Group::PortCUpper};
        const bool lowerOut = (outputs & lower.mask()) == lower.mask();
        const bool upperOut = (outputs & upper.mask()) == upper.mask();
        if (lowerOut != upperOut)
            span = lowerOut ? lower.span() : upper.span();
    }
    if (!mayDrive())
        return;
    tell(m_lines->set(span, activeLowBits(span)));
    readDirections();
}

void LinesWindow::release()
{
    const Outcome outcome = m_lines->release();
    if (!outcome.done())
        say(QStringLiteral("The lines were not all left as they were found: %1.").arg(QString::fromStdString(outcome.why)), true);
}

void LinesWindow::tell(const Outcome &outcome)
{
    switch (outcome.kind) {
    case Outcome::Done:
        say(QString());
        return;
    case Outcome::NotAnOutput:
        say(QStringLiteral("Not written: %1. Set %2 to out first.")
                .arg(QString::fromStdString(outcome.why), groupName(outcome.inputGroup.value_or(Group{}))),
            true);
        return;
    case Outcome::DoesNotFit:
        say(QStringLiteral("Not written: %1.").arg(QString::fromStdString(outcome.why)), true);
        return;
    case Outcome::CardFailed:
        say(QStringLiteral("Failed: %1.").arg(QString::fromStdString(outcome.why)), true);
        return;
    }
}

void LinesWindow::say(const QString &message, bool problem)
{
    lblMessage->say(message, problem);
    makeRoomForTexts();
}
