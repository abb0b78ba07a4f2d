#include "panels/peripheral/LCDdisplay.h"

#include "devices/growingtextbox.h"
#include "devices/kivocx.h"
#include "panels/standardicons.h"
#include "timing/precisewait.h"

#include <QFrame>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <initializer_list>

using namespace std::chrono_literals;

namespace {

constexpr int DataPort = 0;
constexpr int UnusedPort = 1;
constexpr int ControlPort = 2;

// Control lines on port 2, and the masks with which the panel clears them (each also clears
// bits 0-3, which are 0 anyway).
constexpr std::uint8_t RS = 0x20;
constexpr std::uint8_t E = 0x40;
constexpr std::uint8_t ClearE = 0xB0;
constexpr std::uint8_t ClearRW = 0x70;
constexpr std::uint8_t ClearRS = 0xD0;

// HD44780 instructions the panel sends.
constexpr std::uint8_t EightBitInterface = 0x30;   // function set, sent to wake it up
constexpr std::uint8_t TwoLinesFiveByEight = 0x38; // function set: 8 bits, 2 lines, 5 x 8
constexpr std::uint8_t FunctionSetMask = 0xE0;     // the instruction's code bits: 001x xxxx
constexpr std::uint8_t FunctionSet = 0x20;
constexpr std::uint8_t DisplayOnCursorOff = 0x0C;  // display on/off control
constexpr std::uint8_t ClearDisplay = 0x01;
constexpr std::uint8_t IncrementNoShift = 0x06;    // entry mode set
constexpr std::uint8_t LastClearOrHome = 0x03;     // 0x01 clear display, 0x02-0x03 return home

// How long a real module needs after an E strobe before it takes the next byte: its execution
// times rounded up, and the waits of its initialisation by instruction after the first and
// second function set of a set-up sequence (0x30 then 0x30 in the full one, 0x30 then 0x38 in
// the alternating one), which a module just powered on needs.
constexpr std::chrono::microseconds InstructionWait = 40us;
constexpr std::chrono::microseconds ClearOrHomeWait = 1600us;
constexpr std::chrono::microseconds FirstFunctionSetWait = 4100us;
constexpr std::chrono::microseconds SecondFunctionSetWait = 100us;

constexpr int SelfTestOffset = 64;
constexpr int SelfTestLastCount = 254;
constexpr int SelfTestRestart = 64;

const QString AutoTestCaption = QStringLiteral("&AutoTest");
const QString StopAutotestCaption = QStringLiteral("&Stop Autotest");

int selfTestCounter = 0;

// Never shorter than asked, and rarely longer by more than a few microseconds: a plain sleep
// would stretch a 40 us wait to 100 us.
void waitAtLeast(std::chrono::microseconds wait)
{
    using dio::timing::PreciseWait;
    PreciseWait::waitUntil(dio::monotonicNow() + wait);
}

// The writing steps as one handler makes them. The control byte starts at 0 in every handler;
// each step changes one line of it and writes the whole byte to port 2.
class ModuleWriter {
public:
    ModuleWriter(TKivOcx &control, const TfrmLCD::Pause &pause)
        : m_control(control), m_pause(pause)
    {
    }

    void lineReset()
    {
        setControl(m_byte & ClearE);
        setControl(m_byte & ClearRW);
        setControl(m_byte & ClearRS);
    }

    void command(std::uint8_t instruction, std::chrono::microseconds wait)
    {
        m_control.WriteDigitalPort(DataPort, instruction);
        strobe(wait);
    }

    // `code` goes to the port whole; the card puts its low 8 bits on the bus.
    void character(int code)
    {
        setControl(m_byte | RS);
        setControl(m_byte & ClearRW);
        m_control.WriteDigitalPort(DataPort, Smallint(code));
        strobe(InstructionWait);
    }

    void fullSetup()
    {
        setup({EightBitInterface, EightBitInterface, EightBitInterface, EightBitInterface,
               TwoLinesFiveByEight, DisplayOnCursorOff, ClearDisplay, IncrementNoShift});
    }

    void alternatingSetup()
    {
        setup({EightBitInterface, TwoLinesFiveByEight, EightBitInterface, TwoLinesFiveByEight,
               EightBitInterface, TwoLinesFiveByEight, EightBitInterface, TwoLinesFiveByEight,
               DisplayOnCursorOff, ClearDisplay, IncrementNoShift});
    }

private:
    void setup(std::initializer_list<std::uint8_t> instructions)
    {
        int functionSets = 0;
        for (std::uint8_t instruction : instructions) {
            if ((instruction & FunctionSetMask) == FunctionSet)
                command(instruction, functionSetWait(++functionSets));
            else
                command(instruction, instruction <= LastClearOrHome ? ClearOrHomeWait : InstructionWait);
        }
    }

    static std::chrono::microseconds functionSetWait(int functionSet)
    {
        return functionSet == 1   ? FirstFunctionSetWait
               : functionSet == 2 ? SecondFunctionSetWait
                                  : InstructionWait;
    }

    // E up, then down: the module takes the byte as E falls and is busy from then on.
    void strobe(std::chrono::microseconds wait)
    {
        setControl(m_byte | E);
        setControl(m_byte & ClearE);
        m_pause(wait);
    }

    void setControl(std::uint8_t byte)
    {
        m_byte = byte;
        m_control.WriteDigitalPort(ControlPort, byte);
    }

    TKivOcx &m_control;
    const TfrmLCD::Pause &m_pause;
    std::uint8_t m_byte = 0;
};

// Keys that the window uses for itself rather than type into the text box: Tab and Shift+Tab
// move the focus, Esc presses Close, Delete and Alt or Meta combinations are editing and menu
// keys, which the text box does not take either.
bool isTypedCharacter(const QKeyEvent &key)
{
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        return false;
    default:
        return !key.text().isEmpty() && !(key.modifiers() & (Qt::AltModifier | Qt::MetaModifier));
    }
}

// The module takes 8-bit codes: a character's Latin-1 code where it has one, else '?'.
std::uint8_t eightBitCode(char32_t character)
{
    return character <= 0xFF ? std::uint8_t(character) : std::uint8_t('?');
}

} // namespace

TfrmLCD::TfrmLCD(QWidget *launcher)
    : PanelWindow(nullptr, QStringLiteral("frmLCD"), QStringLiteral("LCD Display"),
                  {QPoint(281, 144), QSize(274, 250)}),
      m_launcher(launcher),
      m_pause(waitAtLeast)
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 72, 257, 105);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setBackgroundRole(QPalette::Light);
    Panel1->setAutoFillBackground(true);
    addTextBox();

    btnIni = addButton(QStringLiteral("btnIni"), QStringLiteral("Initialize..."), {8, 24, 65, 25});

    btnClose = addCloseButton(QStringLiteral("btnClose"), QStringLiteral("&Close"), {192, 224, 75, 25});

    KivOcx1 = addDeviceControl({216, 8});

    btnAutotest = addButton(QStringLiteral("btnAutotest"), AutoTestCaption, {8, 192, 81, 25});

    btnRef = addButton(QStringLiteral("btnRef"), QStringLiteral("&Refresh"), {96, 192, 75, 25});
    btnRef->setIcon(standardIcon(QStyle::SP_BrowserReload));

    tmrLCD = new QTimer(this);
    tmrLCD->setObjectName(QStringLiteral("tmrLCD"));
    tmrLCD->setInterval(1000);

    setTabOrderOf({mmoManual, btnIni, btnClose, btnAutotest, btnRef});
    mmoManual->setFocus();

    connect(btnIni, &QPushButton::clicked, this, &TfrmLCD::btnIniClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmLCD::btnCloseClick);
    connect(btnAutotest, &QPushButton::clicked, this, &TfrmLCD::btnAutotestClick);
    connect(btnRef, &QPushButton::clicked, this, &TfrmLCD::btnRefClick);
    connect(tmrLCD, &QTimer::timeout, this, &TfrmLCD::tmrLCDTimer);
}

// A multi-line box in a monospaced 16 px font on the tooltip colour, wrapping its lines,
// with a vertical scroll bar; Enter starts a new line and Tab moves the focus on. The box
// stays as quick with a long text as with none, however long its paragraphs.
void TfrmLCD::addTextBox()
{
    mmoManual = new GrowingTextBox(Panel1);
    mmoManual->setObjectName(QStringLiteral("mmoManual"));
    mmoManual->setGeometry(16, 15, 225, 73);
    mmoManual->setToolTip(QStringLiteral("Type here for Manual Check"));
    mmoManual->setAccessibleName(QStringLiteral("Text for the LCD"));
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(16);
    mmoManual->setFont(font);
    QPalette palette = mmoManual->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
    mmoManual->setPalette(palette);
    mmoManual->setScrollBarShown(true);
    mmoManual->installEventFilter(this);
}

int TfrmLCD::selfTestCount()
{
    return selfTestCounter;
}

void TfrmLCD::setSelfTestCount(int count)
{
    selfTestCounter = count;
}

// Every typed character reaches mmoManualKeyPress before the text box handles it as usual,
// also one composed through an input method (a dead key, a compose sequence).
bool TfrmLCD::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mmoManual) {
        QString typed;
        if (event->type() == QEvent::KeyPress) {
            const auto &key = static_cast<const QKeyEvent &>(*event);
            if (isTypedCharacter(key))
                typed = key.text();
        } else if (event->type() == QEvent::InputMethod) {
            typed = static_cast<const QInputMethodEvent &>(*event).commitString();
        }
        for (char32_t character : typed.toUcs4())
            mmoManualKeyPress(eightBitCode(character));
    }
    return PanelWindow::eventFilter(watched, event);
}

void TfrmLCD::zeroPorts(bool controlPortToo)
{
    KivOcx1->WriteDigitalPort(DataPort, 0);
    KivOcx1->WriteDigitalPort(UnusedPort, 0);
    if (controlPortToo)
        KivOcx1->WriteDigitalPort(ControlPort, 0);
}

void TfrmLCD::btnIniClick()
{
    if (!KivOcx1->OpenDevice()) {
        close();
        return;
    }
    zeroPorts(false);
    tmrLCD->setInterval(100);
    tmrLCD->stop();
    ModuleWriter writer(*KivOcx1, m_pause);
    writer.lineReset();
    writer.fullSetup();
    tmrLCD->stop();
}

void TfrmLCD::btnRefClick()
{
    mmoManual->setText(QStringLiteral(" "));
    zeroPorts(true);
    ModuleWriter writer(*KivOcx1, m_pause);
    writer.lineReset();
    writer.alternatingSetup();
}

void TfrmLCD::btnAutotestClick()
{
    const bool start = btnAutotest->text() == AutoTestCaption;
    btnAutotest->setText(start ? StopAutotestCaption : AutoTestCaption);
    if (start)
        tmrLCD->start();
    else
        tmrLCD->stop();
    btnRef->setEnabled(!start);
    btnClose->setEnabled(!start);
    btnIni->setEnabled(!start);
}

void TfrmLCD::btnCloseClick()
{
    closeSteps();
}

void TfrmLCD::FormClose()
{
    closeSteps();
}

// The module set up again (which clears it), the self-test stopped, the window hidden and the
// launcher given back. The close button hides the window directly, so the close event does
// not run after it; from the close event, the hiding that follows changes nothing.
void TfrmLCD::closeSteps()
{
    mmoManual->setText(QStringLiteral(" "));
    zeroPorts(true);
    ModuleWriter writer(*KivOcx1, m_pause);
    writer.lineReset();
    writer.fullSetup();
    tmrLCD->stop();
    hideGivingBackLauncher(m_launcher);
}

void TfrmLCD::mmoManualKeyPress(std::uint8_t key)
{
    ModuleWriter(*KivOcx1, m_pause).character(key);
}

// Sends 65 up to 318 from program start, then 129 up to 318 again and again; the text box
// gains the character of the value's low 8 bits.
void TfrmLCD::tmrLCDTimer()
{
    ++selfTestCounter;
    const int value = selfTestCounter + SelfTestOffset;
    ModuleWriter(*KivOcx1, m_pause).character(value);
    appendToText(QChar(value & 0xFF));
    if (selfTestCounter == SelfTestLastCount)
        selfTestCounter = SelfTestRestart;
}

// Adds the character at the end of the text; a caret elsewhere stays where it is. A carriage
// return starts a new line, as a line feed does.
void TfrmLCD::appendToText(QChar character)
{
    mmoManual->append(QString(character == u'\r' ? QChar(u'\n') : character));
}
