#pragma once

// ServedCard: the simulated card that another zoblet-dio serves, as a Card. Each call is one
// request and one answer on the served card's socket; a call that the server refuses, or that
// finds the server gone, returns false (a read delivers 0) and leaves the reason in lastError().
// Beyond the Card interface it offers what comedilib's programs ask of a card: the lines of a
// device written and read in one call, and the device's lock.

#include "cards/card.h"

#include <cstdint>
#include <memory>
#include <string>

namespace dio::served {

class ServedCard final : public Card {
public:
    // Connects to the server at `socketPath` and says hello; none, with the reason in `why`
    // (one line, without "zoblet-dio: "), when there is no server there or it refuses.
    static std::unique_ptr<ServedCard> connect(const std::string &socketPath, std::string &why);
    ~ServedCard() override;
    ServedCard(const ServedCard &) = delete;
    ServedCard &operator=(const ServedCard &) = delete;

    bool open() override;
    bool configure(int device, int word) override;
    bool writePort(int port, int value) override;
    bool readPort(int port, int &value) override;
    bool writeChannel(int channel, bool on) override;
    bool readChannel(int channel, bool &on) override;
    bool openAsIs() override;
    bool readDirections(int device, int &word) override;
    bool readLines(int device, std::uint32_t &levels) override;

    // Writes the lines of `device` in `mask` to `values` and reads its 24 lines after, as
    // comedi_dio_bitfield2 does: one round trip.
    bool bits(int device, std::uint32_t mask, std::uint32_t values, std::uint32_t &levels);
    bool lock(int device);
    bool unlock(int device);

    // The errno value of the last call that failed: what the server answered, or what the
    // socket said (EPIPE, ECONNRESET once the server is gone).
    int lastError() const { return m_lastError; }

private:
    explicit ServedCard(int socket);

    int m_socket;
    int m_lastError = 0;
};

} // namespace dio::served
