#include "stepperboardview.h"

#include "simcard.h"
#include "stepperboard.h"

#include <QPainter>

#include <chrono>

using dio::sim::StepperBoard;

namespace {

constexpr int MotorSize = 132;

// The motor's face plate with its four mounting holes, and the rotor with a pointer and a
// flat on the shaft, turned clockwise by `angle` degrees.
void drawMotor(QPainter &painter, const QRectF &place, double angle, bool energised)
{
    painter.save();
    painter.translate(place.center());
    painter.scale(place.width() / 200.0, place.height() / 200.0);

    painter.setPen(QPen(QColor(30, 30, 34), 2));
    painter.setBrush(QColor(70, 72, 78));
    painter.drawRoundedRect(QRectF(-96, -96, 192, 192), 14, 14);
    painter.setBrush(QColor(25, 25, 28));
    for (int x : {-74, 74}) {
        for (int y : {-74, 74})
            painter.drawEllipse(QPointF(x, y), 8, 8);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(energised ? QColor(200, 120, 40) : QColor(120, 90, 60));
    painter.drawEllipse(QPointF(0, 0), 76, 76);
    painter.setPen(QPen(QColor(40, 40, 44), 3));
    for (int tick = 0; tick < 12; ++tick) {
        painter.drawLine(QPointF(0, -76), QPointF(0, -66));
        painter.rotate(30);
    }

    painter.rotate(angle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(215, 218, 224));
    painter.drawEllipse(QPointF(0, 0), 54, 54);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawPolygon(QPolygonF({QPointF(-9, -12), QPointF(9, -12), QPointF(0, -52)}));
    painter.setBrush(QColor(150, 152, 158));
    painter.drawChord(QRectF(-18, -18, 36, 36), 30 * 16, 120 * 16);
    painter.restore();
}

QString directionText(StepperBoard::Direction direction)
{
    switch (direction) {
    case StepperBoard::Direction::Forwards:
        return QStringLiteral("clockwise");
    case StepperBoard::Direction::Backwards:
        return QStringLiteral("counter-clockwise");
    case StepperBoard::Direction::None:
        break;
    }
    return QStringLiteral("none yet");
}

QString phaseText(const StepperBoard &stepper)
{
    if (stepper.released())
        return QStringLiteral("released");
    const std::optional<int> phase = StepperBoard::phaseOf(stepper.state().lines);
    if (!phase)
        return QStringLiteral("0x%1 (no phase)").arg(stepper.state().lines, 2, 16, QLatin1Char('0'));
    return QStringLiteral("%1 of %2").arg(*phase + 1).arg(StepperBoard::PhaseCount);
}

} // namespace

StepperBoardView::StepperBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    m_rateExpiry.setSingleShot(true);
    using std::chrono::milliseconds;
    m_rateExpiry.setInterval(std::chrono::duration_cast<milliseconds>(StepperBoard::RateGate) + milliseconds(20));
    connect(&m_rateExpiry, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void StepperBoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(25, 110, 60));
    const auto *stepper = dynamic_cast<const StepperBoard *>(board());
    if (!stepper)
        return;

    drawMotor(painter, QRectF(8, 8, MotorSize, MotorSize), stepper->rotorAngle(), !stepper->released());

    const StepperBoard::State &state = stepper->state();
    const double rate = stepper->stepsPerSecond(card().now());
    if (rate > 0)
        m_rateExpiry.start();

    struct Row {
        QString name;
        QString value;
        bool alarm = false;
    };
    const QList<Row> rows{
        {QStringLiteral("Steps"), QStringLiteral("%1  (%2 forwards, %3 back)")
                                      .arg(stepper->position()).arg(state.forwards).arg(state.backwards)},
        {QStringLiteral("Direction"), directionText(state.lastStep)},
        {QStringLiteral("Steps/s"), QString::number(rate, 'f', 1)},
        {QStringLiteral("Missed"), QString::number(state.missed), state.missed > 0},
        {QStringLiteral("Phase"), phaseText(*stepper)},
    };
    const int left = MotorSize + 24;
    const int rowHeight = painter.fontMetrics().height() + 8;
    int baseline = 16 + painter.fontMetrics().ascent();
    for (const Row &row : rows) {
        painter.setPen(QColor(190, 230, 200));
        painter.drawText(left, baseline, row.name);
        painter.setPen(row.alarm ? QColor(255, 90, 70) : Qt::white);
        painter.drawText(left + 70, baseline, row.value);
        baseline += rowHeight;
    }
}
