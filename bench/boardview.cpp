/*
 * Keeps a board's view in step with its model, lets the keyboard work the board's parts, and lists
 * the kinds of board that can be plugged in. A change of the model shows as a new revision, which
 * refreshIfChanged() turns into modelChanged() and, while assistive technology listens, an
 * announcement. The key handlers share the index of the part in hand and that of the part Space
 * holds, and act on parts only once takeKeyboard() has made the focus ring. The table at the end
 * ties each kind's title and panel to the functions that make it.
 */
#include "bench/boardview.h"

#include "bench/boardaccessible.h"

#include "cards/sim/boards/keypadboard.h"
#include "bench/keypadboardview.h"
#include "cards/sim/boards/lcdboard.h"
#include "bench/lcdboardview.h"
#include "cards/sim/boards/loopbackcable.h"
#include "bench/loopbackcableview.h"
#include "cards/sim/boards/mixedboard.h"
#include "bench/mixedboardview.h"
#include "cards/sim/boards/photoboard.h"
#include "bench/photoboardview.h"
#include "cards/sim/boards/relayboard.h"
#include "bench/relayboardview.h"
#include "cards/sim/simcard.h"
#include "cards/sim/boards/stepperboard.h"
#include "bench/stepperboardview.h"

#include "cards/lines/linenames.h"

#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

// The ring around the part in hand, over the board's drawing and clear of the mouse.
class FocusMark final : public QWidget {
public:
    explicit FocusMark(QWidget *board)
        : QWidget(board)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background of its own, the ring lets the board's drawing show through.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Insets of half a line keep the strokes inside the widget: the coloured line covers 0 to
        // 3 pixels from the edge and the white one 3 to 4, so they touch without overlapping.
        painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
    }
};

} // namespace

BoardView::BoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : QWidget(parent), m_card(card), m_connector(connector)
{
    // The factory has to be in place before anything asks for this view's accessible interface.
    PartedWidgetAccessible::installFactory();
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (const dio::sim::Board *model = board())
        setAccessibleName(QStringLiteral("%1 on %2").arg(QString::fromStdString(model->name()),
                                                         QString::fromStdString(dio::lines::connectorName(connector))));
}

dio::sim::Board *BoardView::board() const
{
    return m_card.board(m_connector);
}

void BoardView::refreshIfChanged()
{
    const dio::sim::Board *model = board();
    // m_seenRevision starts at the largest 64-bit value, so the first look at a model at revision
    // 0 counts as a change.
    if (!model || model->revision() == m_seenRevision)
        return;
    m_seenRevision = model->revision();
    modelChanged();
    if (QAccessible::isActive()) {
        const QList<BoardPart> now = parts();
        announcePartChanges(this, m_announcedParts, now);
        // Kept only while assistive technology listens, so the first comparison after a pause is
        // with what it last heard.
        m_announcedParts = now;
    }
}

// A view paints what it took from the model, so it takes it before its first paint.
void BoardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshIfChanged();
}

void BoardView::boardInputsChanged()
{
    // The card goes first, so that whatever this changes in the model is shown by the same call.
    m_card.refresh(m_connector);
    refreshIfChanged();
}

void BoardView::takeKeyboard()
{
    setFocusPolicy(Qt::StrongFocus);
    // The ring doubles as the sign that this board takes keys: without it partInHand() gives -1
    // and keyPressEvent() passes every key on. As a child widget it is deleted with the board.
    m_focusMark = new FocusMark(this);
    m_focusMark->hide();
}

void BoardView::keyPressEvent(QKeyEvent *event)
{
    const QList<BoardPart> shown = parts();
    const bool operable = m_partInHand < shown.size() && shown[m_partInHand].operable;
    // No case matches 0, so a board without the ring falls through to QWidget.
    switch (m_focusMark ? event->key() : 0) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveHand(event->key());
        return;
    case Qt::Key_Space:
        if (operable && !event->isAutoRepeat() && m_heldBySpace < 0) {
            // Remembered apart from the part in hand, because the arrows may move the hand while
            // Space is down and the release must reach the part that was pressed. Auto-repeat
            // presses are swallowed, so one long hold is one press.
            m_heldBySpace = m_partInHand;
            pressPart(m_partInHand);
        }
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (operable)
            latchPart(m_partInHand);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void BoardView::keyReleaseEvent(QKeyEvent *event)
{
    // A held key also sends auto-repeat releases; acting on those would let the part go too early.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat() && m_heldBySpace >= 0) {
        releasePart(m_heldBySpace);
        m_heldBySpace = -1;
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// A part let go when the board loses the keyboard, as the mouse's key goes up wherever the
// pointer is let go.
void BoardView::focusOutEvent(QFocusEvent *event)
{
    if (m_heldBySpace >= 0) {
        releasePart(m_heldBySpace);
        m_heldBySpace = -1;
    }
    if (m_focusMark)
        m_focusMark->hide();
    QWidget::focusOutEvent(event);
}

void BoardView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    placeFocusMark();
}

// To the nearest part whose centre lies that way, the nearer along that way first.
void BoardView::moveHand(int key)
{
    const QList<BoardPart> shown = parts();
    if (shown.isEmpty())
        return;
    // The list may have become shorter since the last move, so the index is brought back into
    // range first.
    const QPoint from = shown[qMin(m_partInHand, int(shown.size()) - 1)].rect.center();
    int best = -1;
    qint64 bestDistance = 0;
    for (int i = 0; i < shown.size(); ++i) {
        const QPoint d = shown[i].rect.center() - from;
        const int along = key == Qt::Key_Left ? -d.x() : key == Qt::Key_Right ? d.x() : key == Qt::Key_Up ? -d.y() : d.y();
        const int across = key == Qt::Key_Left || key == Qt::Key_Right ? d.y() : d.x();
        // Drops the part in hand itself, at distance 0, and whatever lies level with it or behind.
        // At the board's edge nothing is left and the hand stays.
        if (along <= 0)
            continue;
        // Sideways offset weighs four times. Going right, a part 168 along in the same row scores
        // 28224, while one 56 along and 74 down scores 3136 + 21904 = 25040 and wins.
        const qint64 distance = qint64(along) * along + 4 * qint64(across) * across;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    if (best < 0)
        return;
    m_partInHand = best;
    placeFocusMark();
    if (QAccessible::isActive())
        announcePartInHand();
}

void BoardView::announcePartInHand()
{
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(this);
    QAccessibleEvent moved(this, QAccessible::Focus);
    // Parts come after the child widgets, so the index counts back from the end: with one child
    // widget and 16 parts, part 3 is child 17 - 16 + 3 = 4.
    moved.setChild(view->childCount() - int(parts().size()) + m_partInHand);
    QAccessible::updateAccessibility(&moved);
}

void BoardView::placeFocusMark()
{
    const QList<BoardPart> shown = parts();
    if (!m_focusMark || !hasFocus() || shown.isEmpty())
        return;
    m_partInHand = qMin(m_partInHand, int(shown.size()) - 1);
    // The ring is 4 pixels wide in all, so this margin keeps its straight sides just outside the
    // part.
    m_focusMark->setGeometry(shown[m_partInHand].rect.adjusted(-4, -4, 4, 4));
    m_focusMark->show();
    m_focusMark->raise();
}

namespace {

using dio::sim::Board;
using dio::sim::SimCard;

template <typename View>
BoardKind kindOf(const char *panel, bool bothConnectors, std::function<std::unique_ptr<Board>()> makeModel)
{
    // Builds one model just to read its name. Braced initialisers run from left to right, so
    // makeModel is called before it is moved from.
    return {QString::fromStdString(makeModel()->name()), QString::fromLatin1(panel), bothConnectors,
            std::move(makeModel),
            [](SimCard &card, int connector) -> BoardView * { return new View(card, connector); }};
}

BoardKind loopbackCableKind()
{
    using dio::sim::LoopbackCable;
    // makeModel is empty here, and calling an empty std::function throws, so callers must look at
    // plugAcross first.
    return {QString::fromStdString(LoopbackCable().name()), QString(), true, nullptr,
            [](SimCard &card, int connector) -> BoardView * { return new LoopbackCableView(card, connector); },
            [](SimCard &card) { dio::sim::plugLoopbackCable(card); }};
}

} // namespace

const std::vector<BoardKind> &boardKinds()
{
    using namespace dio::sim;
    // Built on the first call and kept, so references and indexes into it stay good. Both mixed
    // boards share a view class and differ in the outputs given to the model.
    static const std::vector<BoardKind> kinds{
        kindOf<RelayBoardView>("frm16Relay", true, [] { return std::make_unique<RelayBoard16>(); }),
        kindOf<PhotoBoardView>("frm16Photo", true, [] { return std::make_unique<PhotoBoard16>(); }),
        kindOf<MixedBoardView>("frm8Relay8Photo", true,
                               [] { return std::make_unique<MixedBoard8>(MixedBoard8::Outputs::Relays); }),
        kindOf<MixedBoardView>("frm8SSR8pho", true,
                               [] { return std::make_unique<MixedBoard8>(MixedBoard8::Outputs::SolidState); }),
        kindOf<LcdBoardView>("frmLCD", false, [] { return std::make_unique<LcdBoard>(); }),
        kindOf<KeypadBoardView>("frmKeyboard", false, [] { return std::make_unique<KeypadBoard>(); }),
        kindOf<StepperBoardView>("frmStepper", false, [] { return std::make_unique<StepperBoard>(); }),
        loopbackCableKind(),
    };
    return kinds;
}

int boardKindTitled(const QString &title)
{
    const std::vector<BoardKind> &kinds = boardKinds();
    // The title must match exactly, case included; the first match counts.
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [&title](const BoardKind &board) { return board.title == title; });
    return kind == kinds.end() ? -1 : int(kind - kinds.begin());
}
