#pragma once

// RecordingCard: a card for tests. It answers reads from a script and records every call that
// the controls it serves make, as the trace writes them but without the time:
//   "frm16Relay,WriteDigitalPort,0,0,1,"
// Calls on a control that has not opened reach no card, yet they are recorded all the same.

#include "cards/card.h"
#include "devices/kivocx.h"
#include "tests/support/memorytrace.h"

#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class RecordingCard final : public dio::Card {
public:
    // The controls of `window` call this card from now on, and their calls are recorded.
    void serveControlsOf(QWidget &window) { handCardToControls(window, this, &m_trace.trace()); }

    // What OpenDevice answers.
    bool openResult = true;
    // What a read of `port` delivers; channel reads take their bit from it.
    std::function<int(int port)> portLevels = [](int) { return 0; };
    // The byte last written to each port, so that a script can answer a read from what the
    // program drives (a keypad's rows from the column driven).
    std::array<int, dio::PortCount> written{};

    bool open() override { return openResult; }
    bool configure(int device, int word) override { return dio::isValidDevice(device) && dio::isMode0Word(word); }
    bool writePort(int port, int value) override
    {
        if (dio::isValidPort(port))
            written[port] = value & 0xFF;
        return dio::isValidPort(port);
    }
    bool writeChannel(int channel, bool) override { return dio::isValidChannel(channel); }

    bool readPort(int port, int &value) override
    {
        value = dio::isValidPort(port) ? portLevels(port) & 0xFF : 0;
        return dio::isValidPort(port);
    }

    bool readChannel(int channel, bool &on) override
    {
        on = dio::isValidChannel(channel) && (portLevels(channel / 8) >> (channel % 8) & 1);
        return dio::isValidChannel(channel);
    }

    // Every chip an output, as after OpenDevice; its lines from the script's ports.
    bool openAsIs() override { return openResult; }
    bool readDirections(int device, int &word) override
    {
        word = dio::isValidDevice(device) ? dio::AllOutputsWord : dio::AllInputsWord;
        return dio::isValidDevice(device);
    }
    bool readLines(int device, std::uint32_t &levels) override
    {
        levels = 0;
        if (!dio::isValidDevice(device))
            return false;
        for (int port = 0; port < dio::PortsPerDevice; ++port)
            levels |= std::uint32_t(portLevels(device * dio::PortsPerDevice + port) & 0xFF) << (8 * port);
        return true;
    }

    // The calls recorded since the last clear(), one line each, without the time column.
    QStringList calls() const { return m_trace.calls(); }
    void clear() { m_trace.clear(); }

private:
    MemoryTrace m_trace;
};
