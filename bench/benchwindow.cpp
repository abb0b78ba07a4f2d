#include "bench/benchwindow.h"

#include "bench/boardview.h"
#include "bench/linemonitor.h"
#include "bench/linerecorder.h"
#include "cards/sim/simcard.h"
#include "cards/sim/boards/stepperboard.h"

#include "cards/i8255.h"
#include "cards/lines/linenames.h"

#include <QCloseEvent>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// Native Wayland places each window itself and ignores the position a program asks for.
bool windowsPlacedBySystem()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Nor does a Wayland compositor tell its clients where its panels are: room for one of the
// usual heights (GNOME and weston 32 pixels, Plasma 44).
constexpr int UntoldPanelsAllowance = 48;

constexpr int ConnectorCount = dio::sim::SimCard::ConnectorCount;

QString connectorName(int connector)
{
    return QString::fromStdString(dio::lines::connectorName(connector));
}

} // namespace

BenchWindow::BenchWindow(dio::sim::SimCard &card)
    : QWidget(nullptr, Qt::Window), m_card(card)
{
    setObjectName(QStringLiteral("bench"));
    setWindowTitle(QStringLiteral("Bench: simulated 8255 card"));
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto *layout = new QVBoxLayout(this);
    m_top = new QWidget;
    auto *topRow = new QHBoxLayout(m_top);
    topRow->setContentsMargins(0, 0, 0, 0);
    recorder = new LineRecorder(card);
    topRow->addWidget(recorder, 1);
    m_linesButton = new QPushButton(QStringLiteral("L&ines…"));
    m_linesButton->setObjectName(QStringLiteral("btnLines"));
    m_linesButton->setToolTip(QStringLiteral("Every line of the card, its direction and level, set by hand"));
    m_linesButton->hide();
    topRow->addWidget(m_linesButton, 0, Qt::AlignTop);
    layout->addWidget(m_top);
    m_boards = new QWidget;
    auto *boardsLayout = new QVBoxLayout(m_boards);
    boardsLayout->setContentsMargins(0, 0, 0, 0);
    for (int connector = 0; connector < ConnectorCount; ++connector)
        boardsLayout->addWidget(makeConnectorBox(connector));
    boardsLayout->addStretch();
    // On a screen too small for both connectors' boards, they scroll rather than run off it.
    m_scroller = new QScrollArea;
    m_scroller->setFrameShape(QFrame::NoFrame);
    m_scroller->setWidgetResizable(true);
    m_scroller->setWidget(m_boards);
    m_scroller->setAccessibleName(QStringLiteral("Connectors"));
    layout->addWidget(m_scroller, 1);
    move(660, 100);

    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &BenchWindow::refreshViews);
    m_card.lineObservers().add(this);
}

BenchWindow::~BenchWindow()
{
    m_card.lineObservers().remove(this);
}

// Called within the card call that changed the lines, between two steps of a panel that may
// be timing them: it only makes sure that a refresh will come. The refresh is posted rather
// than timed: Qt handles posted events before timers, so that it runs before a panel's timer
// that is due as well makes the next changes, and the bench shows each state a panel leaves.
void BenchWindow::linesChanged(int, dio::ConnectorLines, dio::Nanoseconds)
{
    if (m_refreshPending.exchange(true))
        return;
    QMetaObject::invokeMethod(this, &BenchWindow::refreshWhenDue, Qt::QueuedConnection);
}

void BenchWindow::refreshWhenDue()
{
    using namespace std::chrono;
    constexpr nanoseconds RefreshInterval = duration_cast<nanoseconds>(seconds(1)) / 60;
    const nanoseconds sinceLast = dio::monotonicNow() - m_lastRefresh;
    if (sinceLast >= RefreshInterval)
        refreshViews();
    else
        m_refresh.start(ceil<milliseconds>(RefreshInterval - sinceLast));
}

QWidget *BenchWindow::makeConnectorBox(int connector)
{
    ConnectorUi &ui = m_connectors[connector];
    auto *box = new QGroupBox(QStringLiteral("%1: 8255 #%2, ports %3-%4, channels %5-%6")
                                  .arg(connectorName(connector)).arg(connector)
                                  .arg(dio::portOf(connector, 0)).arg(dio::portOf(connector, dio::PortsPerChip - 1))
                                  .arg(dio::channelOf(connector, 0))
                                  .arg(dio::channelOf(connector, dio::LinesPerChip - 1)));
    auto *layout = new QVBoxLayout(box);

    auto *choiceRow = new QHBoxLayout;
    auto *choiceLabel = new QLabel(QStringLiteral("Board:"));
    choiceRow->addWidget(choiceLabel);
    ui.choice = new QComboBox;
    ui.choice->setObjectName(QStringLiteral("board") + connectorName(connector));
    choiceLabel->setBuddy(ui.choice);
    ui.choice->view()->setAccessibleName(QStringLiteral("Boards for ") + connectorName(connector));
    ui.choice->addItem(QStringLiteral("(nothing plugged in)"), NothingPlugged);
    for (std::size_t kind = 0; kind < boardKinds().size(); ++kind)
        ui.choice->addItem(boardKinds()[kind].title, int(kind));
    choiceRow->addWidget(ui.choice, 1);
    layout->addLayout(choiceRow);

    ui.boardPlace = new QVBoxLayout;
    layout->addLayout(ui.boardPlace);
    ui.stepperNote = new QLabel;
    ui.stepperNote->setObjectName(QStringLiteral("stepperNote") + connectorName(connector));
    ui.stepperNote->setWordWrap(true);
    ui.stepperNote->hide();
    layout->addWidget(ui.stepperNote);
    ui.monitor = new LineMonitor(m_card, connector);
    layout->addWidget(ui.monitor, 0, Qt::AlignLeft);

    connect(ui.choice, &QComboBox::activated, this,
            [this, connector](int index) { plug(connector, m_connectors[connector].choice->itemData(index).toInt()); });
    return box;
}

void BenchWindow::setLabels(const dio::LineLabels &labels)
{
    for (const ConnectorUi &ui : m_connectors)
        ui.monitor->setLabels(labels);
}

void BenchWindow::offerLines(std::function<void()> open)
{
    connect(m_linesButton, &QPushButton::clicked, this, std::move(open));
    m_linesButton->show();
}

void BenchWindow::plugBoardsFor(const QString &windowName)
{
    const std::vector<BoardKind> &kinds = boardKinds();
    for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
        if (kinds[kind].panel.isEmpty() || kinds[kind].panel != windowName)
            continue;
        const int connectors = kinds[kind].bothConnectors ? ConnectorCount : 1;
        for (int connector = 0; connector < connectors; ++connector) {
            if (pluggedKind(connector) != int(kind))
                plug(connector, int(kind));
        }
        return;
    }
}

void BenchWindow::followPanels(const QList<QWidget *> &windows)
{
    for (QWidget *window : windows)
        window->installEventFilter(this);
}

bool BenchWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        show();
        plugBoardsFor(watched->objectName());
    }
    return QWidget::eventFilter(watched, event);
}

// Some window managers place a window where it was when its native window was made, rather
// than where the bench moves it before it shows (weston's XWayland does, and at a 1.5 scale
// the bench's fixed place runs off the right of a 1280-pixel screen): before the first
// showing, the place is brought onto the screen, as far as the bench's size tells.
void BenchWindow::setVisible(bool visible)
{
    if (visible && !testAttribute(Qt::WA_WState_Created)) {
        const QRect screenArea = screen()->availableGeometry();
        const QSize size = sizeHint();
        move(qBound(screenArea.left(), x(), qMax(screenArea.left(), screenArea.right() + 1 - size.width())),
             qBound(screenArea.top(), y(), qMax(screenArea.top(), screenArea.bottom() + 1 - size.height())));
    }
    QWidget::setVisible(visible);
}

// Qt would show a window at most two thirds of the screen high.
void BenchWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        fitToBoards();
}

void BenchWindow::closeEvent(QCloseEvent *event)
{
    recorder->finish();
    QWidget::closeEvent(event);
}

void BenchWindow::plug(int connector, int kind)
{
    const BoardKind *boardKind = kind == NothingPlugged ? nullptr : &boardKinds()[kind];
    if (boardKind && boardKind->plugAcross) {
        boardKind->plugAcross(m_card);
        showPlugged(0, kind, true);
        showPlugged(1, kind, false);
    } else {
        const int other = 1 - connector;
        const int otherKind = pluggedKind(other);
        if (otherKind != NothingPlugged && boardKinds()[otherKind].plugAcross)
            showPlugged(other, NothingPlugged, false); // the card unplugs both ends of what spans them
        m_card.plug(connector, boardKind ? boardKind->makeModel() : nullptr);
        showPlugged(connector, kind, boardKind != nullptr);
    }
    fitToBoards();
    refreshViews();
    emit plugged(connector);
}

// All the boards without scrolling; the scroll area alone would ask for a few lines' height.
QSize BenchWindow::sizeHint() const
{
    const QMargins margins = layout()->contentsMargins();
    const QSize boards = m_boards->sizeHint();
    return {margins.left() + qMax(m_top->sizeHint().width(), boards.width()) + margins.right(),
            margins.top() + m_top->sizeHint().height() + layout()->spacing() + boards.height() + margins.bottom()};
}

void BenchWindow::fitToBoards()
{
    if (!isVisible())
        return;
    const bool placedBySystem = windowsPlacedBySystem();
    QRect screenArea = screen()->availableGeometry();
    if (placedBySystem)
        screenArea.setHeight(screenArea.height() - UntoldPanelsAllowance);
    const QSize frameExtra = frameGeometry().size() - size();
    QSize fitted = sizeHint();
    if (fitted.height() + frameExtra.height() > screenArea.height()) {
        fitted.setHeight(screenArea.height() - frameExtra.height());
        fitted.rwidth() += m_scroller->verticalScrollBar()->sizeHint().width();
    }
    const QSize before = size();
    resize(fitted);
    if (placedBySystem) {
        // The compositor keeps a window where it put it, however much it grows, maybe down
        // past the screen's edge: shown anew, the bench is placed anew, whole on the screen.
        const bool grown = fitted.width() > before.width() || fitted.height() > before.height();
        if (grown && windowHandle()->isExposed()) {
            hide();
            show();
        }
        return;
    }
    const QRect frame = frameGeometry();
    const int overBottom = frame.bottom() - screenArea.bottom();
    const int overRight = frame.right() - screenArea.right();
    move(pos() - QPoint(qBound(0, overRight, frame.left() - screenArea.left()),
                        qBound(0, overBottom, frame.top() - screenArea.top())));
}

void BenchWindow::showPlugged(int connector, int kind, bool withView)
{
    ConnectorUi &ui = m_connectors[connector];
    delete ui.view;
    ui.view = nullptr;
    if (withView) {
        ui.view = boardKinds()[kind].makeView(m_card, connector);
        ui.boardPlace->addWidget(ui.view);
        ui.view->show(); // at once, rather than posted, so that the bench fits it right away
    }
    ui.choice->setCurrentIndex(ui.choice->findData(kind));
    showStepperNotes();
}

void BenchWindow::showStepperNote(const QString &note)
{
    m_stepperNote = note;
    showStepperNotes();
    fitToBoards();
}

void BenchWindow::showStepperNotes()
{
    for (int connector = 0; connector < ConnectorCount; ++connector) {
        const bool stepper = dynamic_cast<const dio::sim::StepperBoard *>(m_card.board(connector)) != nullptr;
        QLabel *note = m_connectors[connector].stepperNote;
        note->setText(m_stepperNote);
        note->setVisible(stepper && !m_stepperNote.isEmpty());
    }
}

int BenchWindow::pluggedKind(int connector) const
{
    const dio::sim::Board *board = m_card.board(connector);
    return board ? boardKindTitled(QString::fromStdString(board->name())) : NothingPlugged;
}

// The views' repaints are made at once rather than posted, for the same reason.
void BenchWindow::refreshViews()
{
    m_refreshPending = false;
    m_lastRefresh = dio::monotonicNow();
    for (ConnectorUi &ui : m_connectors) {
        if (ui.view)
            ui.view->refreshIfChanged();
        ui.monitor->refreshIfChanged();
    }
    QCoreApplication::sendPostedEvents(this, QEvent::UpdateRequest);
}
