#include "bench/stepperboardview.h"

#include "cards/sim/simcard.h"
#include "cards/sim/boards/stepperboard.h"

#include <QPaintEvent>
#include <QtMath>

#include <chrono>
#include <cmath>

using dio::sim::StepperBoard;

namespace {

constexpr int MotorSize = 132;
const QRect MotorPlace(8, 8, MotorSize, MotorSize);
constexpr qreal RotorRadius = 54; // of the motor's 200 units
// The pixels the rotor covers, and one around them.
const QRect RotorPlace = [] {
    const QPointF centre = QRectF(MotorPlace).center();
    const qreal radius = RotorRadius * MotorSize / 200;
    return QRectF(centre - QPointF(radius, radius), centre + QPointF(radius, radius)).toAlignedRect().adjusted(-1, -1, 1, 1);
}();
constexpr int TextLeft = MotorSize + 24;
constexpr int ValueLeft = TextLeft + 70;
constexpr int TextTop = 16;
const QColor BoardColour(25, 110, 60);
constexpr QRgb ValueColour = 0xffffffff;
constexpr QRgb AlarmColour = 0xffff5a46;

const std::array<QString, 5> RowNames{QStringLiteral("Steps"), QStringLiteral("Direction"),
                                      QStringLiteral("Steps/s"), QStringLiteral("Missed"),
                                      QStringLiteral("Phase")};
// The rows' names in full, for those who hear them.
const std::array<QString, 5> SpokenRowNames{QStringLiteral("Steps"), QStringLiteral("Direction"),
                                            QStringLiteral("Steps per second"), QStringLiteral("Missed steps"),
                                            QStringLiteral("Phase")};

// From the motor's own coordinates, 200 units across with the shaft at the origin, to `place`.
QTransform motorToPlace(const QRectF &place)
{
    return QTransform::fromTranslate(place.center().x(), place.center().y())
        .scale(place.width() / 200.0, place.height() / 200.0);
}

void enterMotor(QPainter &painter, const QRectF &place)
{
    painter.setTransform(motorToPlace(place), true);
}

// The motor's face plate with its four mounting holes and the stator ring around the rotor.
void drawFace(QPainter &painter, const QRectF &place, bool energised)
{
    painter.save();
    enterMotor(painter, place);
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
    // The rotor's disk looks the same at every angle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(215, 218, 224));
    painter.drawEllipse(QPointF(0, 0), RotorRadius, RotorRadius);
    painter.restore();
}

// The flat on the shaft: the part of its circle of radius 18 above the chord from 30 to 150
// degrees, as a polygon, which draws far quicker than the arc.
const QPolygonF ShaftFlat = [] {
    QPolygonF flat;
    for (int degrees = 30; degrees <= 150; degrees += 10) {
        const double radians = qDegreesToRadians(double(degrees));
        flat << QPointF(18 * std::cos(radians), -18 * std::sin(radians));
    }
    return flat;
}();

const QPolygonF Pointer({QPointF(-9, -12), QPointF(9, -12), QPointF(0, -52)});

double angleOf(int step)
{
    return step * 360.0 / StepperBoard::StepsPerRevolution;
}

// What turns on the rotor's disk: a pointer and a flat on the shaft, turned clockwise by
// `angle` degrees.
void drawRotor(QPainter &painter, const QRectF &place, double angle)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    enterMotor(painter, place);
    painter.rotate(angle);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(200, 30, 30));
    painter.drawPolygon(Pointer);
    painter.setBrush(QColor(150, 152, 158));
    painter.drawPolygon(ShaftFlat);
    painter.restore();
}

// The pixels that the rotor's pointer and flat may touch at `step`, with one to spare around
// them.
QRect rotorBounds(int step)
{
    const QTransform turned = QTransform().rotate(angleOf(step)) * motorToPlace(MotorPlace);
    const QRectF covered = turned.map(Pointer).boundingRect() | turned.map(ShaftFlat).boundingRect();
    return covered.toAlignedRect().adjusted(-1, -1, 1, 1) & RotorPlace;
}

int rowHeightOf(const QFontMetrics &metrics)
{
    return metrics.height() + 8;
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
    : BoardView(card, connector, parent), m_rowHeight(rowHeightOf(fontMetrics()))
{
    setMinimumSize(sizeHint());
    m_rateExpiry.setSingleShot(true);
    using std::chrono::milliseconds;
    m_rateExpiry.setInterval(std::chrono::duration_cast<milliseconds>(StepperBoard::RateGate) + milliseconds(20));
    connect(&m_rateExpiry, &QTimer::timeout, this, &StepperBoardView::modelChanged);
}

QRect StepperBoardView::rotorPlace()
{
    return RotorPlace;
}

StepperBoardView::Shown StepperBoardView::shownNow() const
{
    const auto *stepper = dynamic_cast<const StepperBoard *>(board());
    if (!stepper)
        return {};
    const StepperBoard::State &state = stepper->state();
    const double rate = stepper->stepsPerSecond(card().now());
    const int step = int(std::lround(stepper->rotorAngle() * StepperBoard::StepsPerRevolution / 360.0));
    return {step % StepperBoard::StepsPerRevolution,
            !stepper->released(),
            rate,
            {QStringLiteral("%1  (%2 forwards, %3 back)").arg(stepper->position()).arg(state.forwards).arg(state.backwards),
             directionText(state.lastStep), QString::number(rate, 'f', 1), QString::number(state.missed),
             phaseText(*stepper)},
            {false, false, false, state.missed > 0, false}};
}

QList<BoardPart> StepperBoardView::parts() const
{
    const QString angle = m_shown.step < 0 ? QString() : QStringLiteral("%1 degrees").arg(angleOf(m_shown.step));
    QList<BoardPart> shown{{QStringLiteral("Rotor"), QAccessible::StaticText, MotorPlace, false, false, false, angle}};
    for (int row = 0; row < RowCount; ++row) {
        const QRect place(TextLeft, rowRect(row).top(), width() - TextLeft, m_rowHeight);
        shown << BoardPart{SpokenRowNames[row], QAccessible::StaticText, place, false, false, false,
                           m_shown.values[row]};
    }
    return shown;
}

QRect StepperBoardView::rowRect(int row) const
{
    return {ValueLeft, TextTop + row * m_rowHeight, width() - ValueLeft, m_rowHeight};
}

void StepperBoardView::modelChanged()
{
    const Shown shown = shownNow();
    // The whole motor at the first look and when its face changes colour; else the rotor's
    // old and new place.
    if (shown.energised != m_shown.energised || m_shown.step < 0) {
        update(MotorPlace);
    } else if (shown.step != m_shown.step) {
        update(rotorBounds(m_shown.step) | rotorBounds(shown.step));
    }
    for (int row = 0; row < RowCount; ++row) {
        if (shown.values[row] == m_shown.values[row] && shown.alarms[row] == m_shown.alarms[row])
            continue;
        QGlyphRun glyphs = glyphCells().glyphsOf(shown.values[row]);
        const QRect place = rowRect(row);
        if (shown.alarms[row] != m_shown.alarms[row]) {
            update(place);
        } else {
            const auto [left, right] = glyphCells().changedSpan(m_rowGlyphs[row], glyphs);
            update(QRect(place.left() + left, place.top(), right - left, place.height()));
        }
        m_rowGlyphs[row] = std::move(glyphs);
    }
    if (shown.rate > 0)
        m_rateExpiry.start();
    m_shown = shown;
}

void StepperBoardView::changeEvent(QEvent *event)
{
    BoardView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_background.clear();
    if (event->type() == QEvent::FontChange) {
        m_rowHeight = rowHeightOf(fontMetrics());
        m_glyphCells.reset();
        for (int row = 0; row < RowCount; ++row)
            m_rowGlyphs[row] = glyphCells().glyphsOf(m_shown.values[row]);
    }
}

// Both faces, the turning rotor and the glyphs that the counts may show, printable ASCII, are
// drawn before the motor runs, so that the repaints of its steps only copy pixels while the
// panel waits to make the next.
void StepperBoardView::showEvent(QShowEvent *event)
{
    face(false);
    for (int step = 0; step < StepperBoard::StepsPerRevolution; ++step)
        turnedRotor(step);
    QString printable;
    for (char16_t code = 0x20; code < 0x7F; ++code)
        printable.append(QChar(code));
    for (QRgb colour : {ValueColour, AlarmColour})
        glyphCells().prepare(printable, colour);
    BoardView::showEvent(event);
}

GlyphCells &StepperBoardView::glyphCells()
{
    if (!m_glyphCells || m_glyphCells->ratio() != devicePixelRatioF()) {
        m_glyphCells.emplace(font(), fontMetrics().ascent(), m_rowHeight, BoardColour.rgb(), devicePixelRatioF());
        m_rowLines = {};
    }
    return *m_glyphCells;
}

const QPixmap &StepperBoardView::face(bool energised)
{
    QPixmap &picture = m_faces[energised];
    const qreal ratio = devicePixelRatioF();
    if (!picture.isNull() && picture.devicePixelRatio() == ratio)
        return picture;
    picture = QPixmap(MotorPlace.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(BoardColour);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    drawFace(painter, QRectF(QPointF(0, 0), MotorPlace.size()), energised);
    return picture;
}

// The rotor's disk on the energised face, with the rotor turned to `step`.
const QPixmap &StepperBoardView::turnedRotor(int step)
{
    QPixmap &picture = m_turnedRotors[step];
    const qreal ratio = devicePixelRatioF();
    if (!picture.isNull() && picture.devicePixelRatio() == ratio)
        return picture;
    const QPixmap &plate = face(true);
    picture = QPixmap(RotorPlace.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.translate(-RotorPlace.topLeft());
    copyArea(painter, RotorPlace, plate, MotorPlace.topLeft());
    drawRotor(painter, MotorPlace, angleOf(step));
    return picture;
}

void StepperBoardView::drawBackground(QPainter &painter) const
{
    painter.fillRect(rect(), BoardColour);
    painter.setPen(QColor(190, 230, 200));
    const int ascent = fontMetrics().ascent();
    for (int row = 0; row < RowCount; ++row)
        painter.drawText(TextLeft, rowRect(row).top() + ascent, RowNames[row]);
}

// A step's repaint is a few rectangles, each within a row of counts or the rotor, so each
// rectangle is painted on its own: cutting the paint region into the board, the rows and the
// motor would cost more than copying the pixels.
void StepperBoardView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    for (const QRect &area : event->region())
        paintArea(painter, area);
    // A released rotor does not step: it is drawn on the face rather than copied turned.
    if (m_shown.step >= 0 && !m_shown.energised && event->region().intersects(MotorPlace))
        drawRotor(painter, MotorPlace, angleOf(m_shown.step));
}

void StepperBoardView::paintArea(QPainter &painter, const QRect &area)
{
    const QRect rows = rowRect(0) | rowRect(RowCount - 1);
    const QRect motor = m_shown.step >= 0 ? MotorPlace : QRect();
    if (!rows.contains(area) && !motor.contains(area)) {
        for (const QRect &board : QRegion(area) - rows - motor)
            m_background.paint(painter, *this, board, [this](QPainter &background) { drawBackground(background); });
    }
    for (int row = 0; row < RowCount; ++row)
        paintRow(painter, row, area & rowRect(row));
    paintMotor(painter, area & motor);
}

void StepperBoardView::paintMotor(QPainter &painter, const QRect &area)
{
    if (area.isEmpty())
        return;
    const QPixmap &plate = face(m_shown.energised);
    const QRect rotorPart = m_shown.energised ? area & RotorPlace : QRect();
    if (rotorPart != area) {
        for (const QRect &part : QRegion(area) - rotorPart)
            copyArea(painter, part, plate, MotorPlace.topLeft());
    }
    if (!rotorPart.isEmpty())
        copyArea(painter, rotorPart, turnedRotor(m_shown.step), RotorPlace.topLeft());
}

// The counts change with every step, and laying their text out (shaping it) and rendering its
// glyphs would cost more than all the rest of a repaint: a row's changed part is composed from
// the pictures of its glyphs, then copied.
void StepperBoardView::paintRow(QPainter &painter, int row, const QRect &area)
{
    if (area.isEmpty())
        return;
    const QRect place = rowRect(row);
    GlyphCells &cells = glyphCells();
    QImage &line = m_rowLines[row];
    if (line.isNull() || line.deviceIndependentSize() != QSizeF(place.size()))
        line = cells.emptyLine(place.width());
    cells.draw(line, area.translated(-place.topLeft()), m_rowGlyphs[row], m_shown.alarms[row] ? AlarmColour : ValueColour);
    copyArea(painter, area, line, place.topLeft());
}
