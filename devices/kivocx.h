#pragma once

// TKivOcx: the digital I/O control that each panel hosts as `KivOcx1`. It forwards the six
// operations to the card it is given, after checking that the control opened it, and records
// every call in the trace when it is given one.
//
// The control has no look at run time: it is an empty, click-through widget at its place.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace dio {
class Card;
class Trace;
} // namespace dio

using WordBool = std::int16_t; // true is -1, false 0; any non-zero value reads as true
using Smallint = std::int16_t;

inline constexpr WordBool WordTrue = -1;
inline constexpr WordBool WordFalse = 0;

class TKivOcx : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString DeviceName READ DeviceName WRITE setDeviceName)

public:
    explicit TKivOcx(QWidget *parent);

    // The card that this control's calls reach from now on, and the trace that records them, if
    // any; both must outlive the control, or be replaced first. A control without a card opens
    // none, and its calls fail.
    void useCard(dio::Card *card, dio::Trace *trace = nullptr);

    bool OpenDevice();
    bool WriteDigitalChannel(int channel, WordBool value);
    bool ReadDigitalChannel(int channel, WordBool &value);
    bool WriteDigitalPort(int port, Smallint value);
    bool ReadDigitalPort(int port, Smallint &value);
    bool ConfigureDigitalPorts(int device, Smallint controlWord);

    // The line that a channel reaches, as a connector's label names it, for the names that
    // assistive technology reads out: "CN1 PA3".
    static QString lineName(int channel);

    // "Device0" and the empty name select the card the control is given; any other name none.
    QString DeviceName() const { return m_deviceName; }
    void setDeviceName(const QString &name) { m_deviceName = name; }

private:
    bool selectsGivenCard() const;
    bool record(const char *call, std::optional<int> arg1, std::optional<int> arg2, bool result,
                std::optional<int> value = std::nullopt) const;

    dio::Card *m_card = nullptr;
    dio::Trace *m_trace = nullptr;
    QString m_deviceName;
    bool m_opened = false;
};

// Gives every digital I/O control of `window`, and of the windows it holds, the card and trace.
void handCardToControls(QWidget &window, dio::Card *card, dio::Trace *trace = nullptr);
