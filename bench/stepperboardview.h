#pragma once

// The stepper motor board on the bench: the motor seen from its shaft end, the rotor turned
// to the model's angle, and what the board counted: net steps, the direction of the last
// step, the measured steps per second and the missed steps.
//
// The board, the motor's face with the rotor's disk and the names of the counts are drawn
// once, and the disk with the rotor turned to each step of a revolution when the view shows;
// a step copies the pixels that the rotor left and entered, and repaints the counts whose text
// changed, composed from pictures of their glyphs.

#include "bench/boardview.h"
#include "bench/cachedpicture.h"
#include "bench/glyphcells.h"
#include "cards/sim/boards/stepperboard.h"

#include <QGlyphRun>
#include <QTimer>

#include <array>
#include <optional>
#include <utility>

class StepperBoardView : public BoardView {
public:
    StepperBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {440, 148}; }

    // The rotor's angle and each count as a reading, as the view shows them.
    QList<BoardPart> parts() const override;
    // Where the rotor's disk is drawn.
    static QRect rotorPlace();

protected:
    void modelChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static constexpr int RowCount = 5;

    // What the view shows of the model: the rotor and the text of each count.
    struct Shown {
        int step = -1; // the rotor's angle in steps of a revolution
        bool energised = false;
        double rate = 0;
        std::array<QString, RowCount> values;
        std::array<bool, RowCount> alarms{};
    };
    Shown shownNow() const;
    QRect rowRect(int row) const;
    const QPixmap &face(bool energised);
    const QPixmap &turnedRotor(int step);
    GlyphCells &glyphCells();
    void drawBackground(QPainter &painter) const;
    void paintArea(QPainter &painter, const QRect &area);
    void paintRow(QPainter &painter, int row, const QRect &area);
    void paintMotor(QPainter &painter, const QRect &area);

    Shown m_shown;
    int m_rowHeight;
    CachedPicture m_background;
    std::array<QPixmap, 2> m_faces;
    std::array<QPixmap, dio::sim::StepperBoard::StepsPerRevolution> m_turnedRotors;
    std::optional<GlyphCells> m_glyphCells; // of the view's font, at its pixel ratio
    std::array<QGlyphRun, RowCount> m_rowGlyphs; // the counts' text as drawn
    std::array<QImage, RowCount> m_rowLines; // where the counts are composed, row by row
    // The rate shown falls to 0 when the motor stands, which changes nothing in the model;
    // this looks again once the shown rate may have gone stale.
    QTimer m_rateExpiry;
};
