#pragma once

// ComediCard: the real card through comedi. The kernel driver shows each 8255 as one digital
// I/O subdevice of 24 channels whose directions are set in four blocks, as the chip's are:
//   channels 0-7 = port A, 8-15 = port B, 16-19 = port C lower, 20-23 = port C upper.
// The card's first two such subdevices are devices 0 and 1, unless the user chose two others
// (a card with more than two 8255s). Port p is 8 channels of device
// p / 3 from base channel 8 * (p % 3); channel c is channel c % 24 of device c / 24.
//
// Each opening opens the device file anew and reserves both subdevices for this program
// (comedi_lock), so that another program, or a second zoblet-dio, cannot drive the lines
// under it; the reservation lasts until the program ends. A card that another program holds
// is refused, and nothing is driven.
//
// A device file that cannot be opened, that has no two such subdevices or whose subdevices
// another program holds, and any call that the driver refuses, are reported as one line naming
// the device file and comedi's reason.
// A card that goes on failing is reported once, not at every call of a polling panel, until a
// call succeeds again.
//
// Its line observers hear of the lines as far as the program knows them: an output as last
// written, an input only as the last read delivered it (the driver reports nothing between
// reads), every line low until then.

#include "cards/card.h"
#include "cards/comedi/comedicalls.h"
#include "cards/lineobserver.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace dio::comedi {

class ComediCard final : public Card {
public:
    using Report = std::function<void(const std::string &line)>;
    // The subdevices that are devices 0 and 1 (CN1 and CN2).
    using Subdevices = std::array<unsigned, DeviceCount>;

    // `device` is the device file (/dev/comediN); each error line goes to `report`. `chosen`,
    // when given, names the two subdevices to use in place of the first two.
    ComediCard(std::string device, std::unique_ptr<ComediCalls> calls, Report report,
               std::optional<Subdevices> chosen = std::nullopt);
    ~ComediCard() override;

    bool open() override;
    bool configure(int device, int word) override;
    bool writePort(int port, int value) override;
    bool readPort(int port, int &value) override;
    bool writeChannel(int channel, bool on) override;
    bool readChannel(int channel, bool &on) override;
    bool openAsIs() override;
    bool readDirections(int device, int &word) override;
    bool readLines(int device, std::uint32_t &levels) override;
    // Straight to the driver, without a word on standard error, which may be what is stuck.
    void switchOff(std::uint8_t ports) override;

    // Opens the card as it is without reserving its chips, for a look that keeps no other program
    // out; reserve() then takes a chip for this opening, which the driver requires before it
    // answers any call on a chip that another program reserved.
    bool openToLook();
    // Reserves the device's chip for this opening (comedi_lock), as the other openings reserve
    // both; false, saying nothing, when another program holds it.
    bool reserve(int device);

    LineObservers &lineObservers() { return m_lineObservers; }

private:
    bool attach(bool reserving);
    bool findSubdevices();
    bool takeChosenSubdevices(const Subdevices &chosen);
    bool reserveSubdevices();
    void detach();
    int setDirections(int device, int word);
    // True when `result` is a success; otherwise reports "<action> <number> failed".
    bool succeeded(int result, const char *action, int number);
    void report(const std::string &reason);
    // After a successful call: the lines in `mask` of a device were set to `levels` (only its
    // outputs follow a write) or read as `levels`.
    void noteWritten(int device, std::uint32_t mask, std::uint32_t levels);
    void noteRead(int device, std::uint32_t mask, std::uint32_t levels);
    void noteLevels(int device, std::uint32_t outputs, std::uint32_t levels);

    std::string m_device;
    std::unique_ptr<ComediCalls> m_calls;
    Report m_report;
    std::optional<Subdevices> m_chosen;
    Subdevices m_subdevices{};
    bool m_attached = false;
    bool m_failing = false;
    LineObservers m_lineObservers;
};

} // namespace dio::comedi
