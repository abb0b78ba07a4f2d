#pragma once

// A bench widget that draws parts which assistive technology reaches one by one: a board's
// relays, switches, keys, display lines and readings, the cable's wires, the line monitor's
// cells. The widget says what its parts are now; boardaccessible.h makes them accessible
// children and announces their changes.

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// A part as it is now. `operable` parts take the user's actions; the others only show their
// state or their text.
struct BoardPart {
    QString name;
    QAccessible::Role role;
    QRect rect; // in the widget
    bool checked = false; // on, held or latched
    bool operable = false;
    bool pressable = false; // held while pressed, as a key, rather than switched
    // What a part that reads out shows now: a display line, a count, a line's direction and
    // level, a wire's fault.
    QString value = {};
    // The settings that a press steps through, each also an action that sets it at once.
    QStringList choices = {};
};

class PartedWidget {
public:
    virtual QList<BoardPart> parts() const = 0;
    // The user's actions on a part: press (and release what is held), latch as the right
    // click does, and set one of its choices.
    virtual void pressPart(int) {}
    virtual void releasePart(int) {}
    virtual void latchPart(int) {}
    virtual void choosePart(int, int) {}
    // The part that the keyboard has in hand, or -1 for a widget that takes no keyboard.
    virtual int partInHand() const { return -1; }

protected:
    ~PartedWidget() = default;
};
