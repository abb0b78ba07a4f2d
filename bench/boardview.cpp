#include "boardview.h"

#include "keypadboard.h"
#include "keypadboardview.h"
#include "lcdboard.h"
#include "lcdboardview.h"
#include "loopbackcable.h"
#include "loopbackcableview.h"
#include "mixedboard.h"
#include "mixedboardview.h"
#include "photoboard.h"
#include "photoboardview.h"
#include "relayboard.h"
#include "relayboardview.h"
#include "simcard.h"
#include "stepperboard.h"
#include "stepperboardview.h"

BoardView::BoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : QWidget(parent), m_card(card), m_connector(connector)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

dio::sim::Board *BoardView::board() const
{
    return m_card.board(m_connector);
}

void BoardView::refreshIfChanged()
{
    const dio::sim::Board *model = board();
    if (!model || model->revision() == m_seenRevision)
        return;
    m_seenRevision = model->revision();
    modelChanged();
}

// A view paints what it took from the model, so it takes it before its first paint.
void BoardView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshIfChanged();
}

void BoardView::boardInputsChanged()
{
    m_card.refresh(m_connector);
    refreshIfChanged();
}

namespace {

using dio::sim::Board;
using dio::sim::SimCard;

template <typename View>
BoardKind kindOf(const char *panel, bool bothConnectors, std::function<std::unique_ptr<Board>()> makeModel)
{
    return {QString::fromStdString(makeModel()->name()), QString::fromLatin1(panel), bothConnectors,
            std::move(makeModel),
            [](SimCard &card, int connector) -> BoardView * { return new View(card, connector); }};
}

BoardKind loopbackCableKind()
{
    using dio::sim::LoopbackCable;
    return {QString::fromStdString(LoopbackCable().name()), QString(), true, nullptr,
            [](SimCard &card, int connector) -> BoardView * { return new LoopbackCableView(card, connector); },
            [](SimCard &card) {
                auto cable = std::make_unique<LoopbackCable>();
                auto cn2End = cable->makeCn2End();
                card.plugAcross(std::move(cable), std::move(cn2End));
            }};
}

} // namespace

const std::vector<BoardKind> &boardKinds()
{
    using namespace dio::sim;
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
