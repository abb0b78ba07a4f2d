#include "panels/peripheral/stepper.h"

#include "devices/kivocx.h"
#include "timing/precisewait.h"
#include "timing/realtimescheduling.h"
#include "devices/toggle.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>
#include <ranges>

namespace {

// The phase table, step 1 to 7; a clockwise tick writes it in this order.
constexpr std::array<Smallint, 7> PhaseTable{0x37, 0x36, 0x2E, 0x26, 0x25, 0x24, 0x3C};
constexpr int PhasePort = 0;
constexpr Smallint ControlWord = 0x89; // ports A and B output, port C input, mode 0

const QString Stopped = QStringLiteral("&ON");
const QString Running = QStringLiteral("O&FF");

TfrmStepper::StepPace preciseStepPace()
{
    auto wait = std::make_shared<dio::timing::PreciseWait>();
    auto scheduling = std::make_shared<dio::timing::RealtimeScheduling>();
    return {[wait](int milliseconds) { wait->startDelay(milliseconds); }, [wait] { wait->awaitDue(); },
            [scheduling](bool running) { scheduling->follow(running); }};
}

// The delay that a field's text gives: a text that is not a whole number counts as the
// minimum, a number outside the range as the nearer bound.
int delayOf(const QString &text, int minimum, int maximum)
{
    bool isNumber = false;
    const int delay = text.toInt(&isNumber);
    return isNumber ? std::clamp(delay, minimum, maximum) : minimum;
}

// The delay field takes any whole number of up to nine digits as it is typed, where a plain
// spin box refuses the keystroke that leaves its range: "150" stands, and counts as the nearer
// bound, and becomes that bound once the field is left.
class DelayField final : public QSpinBox {
public:
    explicit DelayField(QWidget *parent)
        : QSpinBox(parent)
    {
        setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    }

protected:
    QValidator::State validate(QString &text, int &position) const override
    {
        constexpr qsizetype MaxDigits = 9;
        const QValidator::State state = QSpinBox::validate(text, position);
        const bool wholeNumber = !text.isEmpty() && text.size() <= MaxDigits &&
                                 std::ranges::all_of(text, [](QChar c) { return c.isDigit(); });
        return state == QValidator::Invalid && wholeNumber ? QValidator::Intermediate : state;
    }

    void fixup(QString &text) const override { text = QString::number(delayOf(text, minimum(), maximum())); }
};

} // namespace

TfrmStepper::TfrmStepper(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frmStepper"), QStringLiteral("Stepper Motor Control"),
                  {QPoint(300, 217), QSize(262, 188)}),
      m_stepPace(preciseStepPace())
{
    Label2 = new QLabel(QStringLiteral("Speed delay"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(144, 24);
    Label2->adjustSize();

    // Created before the button and the toggle that it frames, so that they lie on top.
    GroupBox1 = addGroupBox(QStringLiteral("GroupBox1"), QStringLiteral("Status"), {16, 56, 89, 121});

    KivOcx1 = addDeviceControl({104, 16});

    btnINI = addButton(QStringLiteral("btnINI"), QStringLiteral("Initialize"), {24, 24, 75, 25});
    btnStart = addButton(QStringLiteral("btnStart"), Stopped, {32, 136, 57, 25});

    SpinEdit1 = new DelayField(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setGeometry(208, 24, 41, 22);
    SpinEdit1->setRange(1, 99);
    SpinEdit1->setSingleStep(1);
    SpinEdit1->setValue(5);
    Label2->setBuddy(SpinEdit1);

    btnClose = addCloseButton(QStringLiteral("btnClose"), QStringLiteral("Close"), {176, 152, 75, 25});

    Direction = addGroupBox(QStringLiteral("Direction"), QStringLiteral("Direction"), {120, 56, 129, 81});
    rbtnCW = new QRadioButton(QStringLiteral("Clockwise"), Direction);
    rbtnCW->setObjectName(QStringLiteral("rbtnCW"));
    rbtnCW->setGeometry(16, 24, 73, 17);
    rbtnCW->setChecked(true);
    rbtnCCW = new QRadioButton(QStringLiteral("CounterClockwise"), Direction);
    rbtnCCW->setObjectName(QStringLiteral("rbtnCCW"));
    rbtnCCW->setGeometry(16, 48, 105, 17);
    // The style's indicator is wider than the one these widths were made for, so each radio
    // button takes at least the width its caption needs; the box has room for it.
    for (QRadioButton *button : {rbtnCW, rbtnCCW})
        button->resize(std::max(button->width(), button->sizeHint().width()), button->height());

    Toggle1 = new TToggle(this);
    Toggle1->setObjectName(QStringLiteral("Toggle1"));
    Toggle1->setGeometry(32, 80, 57, 33);
    Toggle1->setToolTip(QStringLiteral("Motor Status"));
    Toggle1->setAccessibleName(QStringLiteral("Motor running"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(5);

    setTabOrderOf({btnINI, btnStart, SpinEdit1, btnClose, rbtnCW, rbtnCCW, Toggle1});

    connect(btnINI, &QPushButton::clicked, this, &TfrmStepper::btnINIClick);
    connect(btnStart, &QPushButton::clicked, this, &TfrmStepper::btnStartClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmStepper::btnCloseClick);
    connect(Timer1, &QTimer::timeout, this, &TfrmStepper::Timer1Timer);
}

void TfrmStepper::btnINIClick()
{
    if (!KivOcx1->OpenDevice()) {
        close();
        return;
    }
    KivOcx1->ConfigureDigitalPorts(0, ControlWord);
    KivOcx1->ConfigureDigitalPorts(1, ControlWord);
}

bool TfrmStepper::isStopped() const
{
    return btnStart->text() == Stopped;
}

void TfrmStepper::btnStartClick()
{
    if (isStopped()) {
        btnStart->setText(Running);
        btnClose->setEnabled(false);
        btnINI->setEnabled(false);
        Toggle1->setValue(WordTrue);
        Timer1->start();
        tellMotorRunning(true);
    } else {
        Timer1->stop();
        tellMotorRunning(false);
        btnClose->setEnabled(true);
        Toggle1->setValue(WordFalse);
        btnStart->setText(Stopped);
        btnINI->setEnabled(true);
    }
}

void TfrmStepper::tellMotorRunning(bool running)
{
    if (m_stepPace.motorRunning)
        m_stepPace.motorRunning(running);
}

void TfrmStepper::btnCloseClick()
{
    close();
}

void TfrmStepper::Timer1Timer()
{
    if (rbtnCW->isChecked()) {
        for (Smallint pattern : PhaseTable)
            writeStep(pattern);
    } else if (rbtnCCW->isChecked()) {
        for (Smallint pattern : PhaseTable | std::views::reverse)
            writeStep(pattern);
    }
}

void TfrmStepper::writeStep(int pattern)
{
    m_stepPace.awaitDue();
    KivOcx1->WriteDigitalPort(PhasePort, Smallint(pattern));
    m_stepPace.startDelay(stepDelay());
}

// The delay as the field shows it now.
int TfrmStepper::stepDelay() const
{
    return delayOf(SpinEdit1->text(), SpinEdit1->minimum(), SpinEdit1->maximum());
}

// The window has no close steps of its own: closed while stopped, nothing changes. Only the
// frame can close it while the motor runs, and then the motor is stopped as "O&FF" stops it
// before the window hides, rather than stepping on unseen with the launcher usable again.
void TfrmStepper::FormClose()
{
    if (!isStopped())
        btnStartClick();
}
