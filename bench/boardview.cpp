#include "boardview.h"

#include "keypadboard.h"
#include "keypadboardview.h"
#include "lcdboard.h"
#include "lcdboardview.h"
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
}

dio::sim::Board *BoardView::board() const
{
    return m_card.board(m_connector);
}

void BoardView::refreshIfChanged()
{
    const dio::sim::Board *model = board();
    if (!model || model->revision() == m_paintedRevision)
        return;
    m_paintedRevision = model->revision();
    update();
}

void BoardView::boardInputsChanged()
{
    m_card.refresh(m_connector);
}

const std::vector<BoardKind> &boardKinds()
{
    using namespace dio::sim;
    static const std::vector<BoardKind> kinds{
        {QStringLiteral("16 relay output"), {QStringLiteral("frm16Relay")}, true,
         [] { return std::make_unique<RelayBoard16>(); },
         [](SimCard &card, int connector) -> BoardView * { return new RelayBoardView(card, connector); }},
        {QStringLiteral("16 photo-isolator input"), {QStringLiteral("frm16Photo")}, true,
         [] { return std::make_unique<PhotoBoard16>(); },
         [](SimCard &card, int connector) -> BoardView * { return new PhotoBoardView(card, connector); }},
        {QStringLiteral("8 relay output / 8 photo input"), {QStringLiteral("frm8Relay8Photo")}, true,
         [] { return std::make_unique<MixedBoard8>(MixedBoard8::Outputs::Relays); },
         [](SimCard &card, int connector) -> BoardView * { return new MixedBoardView(card, connector); }},
        {QStringLiteral("8 photo input / 8 SSR output"), {QStringLiteral("frm8SSR8pho")}, true,
         [] { return std::make_unique<MixedBoard8>(MixedBoard8::Outputs::SolidState); },
         [](SimCard &card, int connector) -> BoardView * { return new MixedBoardView(card, connector); }},
        {QStringLiteral("16 x 2 LCD module"), {QStringLiteral("frmLCD")}, false,
         [] { return std::make_unique<LcdBoard>(); },
         [](SimCard &card, int connector) -> BoardView * { return new LcdBoardView(card, connector); }},
        {QStringLiteral("24-key keypad"), {QStringLiteral("frmKeyboard")}, false,
         [] { return std::make_unique<KeypadBoard>(); },
         [](SimCard &card, int connector) -> BoardView * { return new KeypadBoardView(card, connector); }},
        {QStringLiteral("Stepper motor"), {QStringLiteral("frmStepper")}, false,
         [] { return std::make_unique<StepperBoard>(); },
         [](SimCard &card, int connector) -> BoardView * { return new StepperBoardView(card, connector); }},
    };
    return kinds;
}
