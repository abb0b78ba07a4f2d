#pragma once

// ServedDevice: the served simulated card as a program sees a card of two 8255s through
// comedilib and the kernel's 8255 driver. Subdevice 0 is CN1's chip and subdevice 1 CN2's, each
// of type COMEDI_SUBD_DIO with 24 channels, maxdata 1 and one range; a channel's direction is
// that of its whole group (PA, PB, PC0-PC3, PC4-PC7), and setting it writes the chip's mode-set
// word, which clears the chip's output latches.
//
// Each call answers as comedilib answers on that stack (measured on the kernel's driver): the
// same results, and where it fails, -1 (or none) with the same error, left with setCallError().
// A check that comedilib makes itself fails with its own error (EINVAL_SUBD, EINVAL_CHAN), one
// that the kernel makes with EINVAL. A call that the served card refuses fails with the card's
// error: EACCES while another holds the subdevice, EBUSY for its lock, ECONNRESET once the server
// has gone.
//
// Not for several threads at once: the caller holds mutex() around each call.

#include "cards/served/servedcard.h"

#include <comedilib.h>

#include <array>
#include <memory>
#include <mutex>

namespace dio::served::comedilib {

class ServedDevice {
public:
    explicit ServedDevice(std::unique_ptr<ServedCard> card);

    std::mutex &mutex() { return m_mutex; }

    // The device.
    int subdeviceCount() const;
    int versionCode() const;
    const char *driverName() const;
    const char *boardName() const;
    // The subdevice that commands read or write: none, as for the 8255 driver, without an error.
    int commandSubdevice() const;
    // No descriptor: the card is reached through a socket that is not the program's to change.
    int fileDescriptor() const;

    // Its subdevices and their channels.
    int subdeviceType(unsigned subdevice) const;
    int findSubdevice(int type, unsigned start) const;
    int subdeviceFlags(unsigned subdevice) const;
    int channelCount(unsigned subdevice) const;
    // Whether the ranges or the maxdata depend on the channel: they do not.
    int dependsOnChannel(unsigned subdevice) const;
    lsampl_t maxdata(unsigned subdevice, unsigned channel) const;
    int rangeCount(unsigned subdevice, unsigned channel) const;
    comedi_range *range(unsigned subdevice, unsigned channel, unsigned index);
    int findRange(unsigned subdevice, unsigned channel, unsigned unit, double min, double max) const;

    // Digital I/O, through instructions as comedilib sends them.
    int configure(unsigned subdevice, unsigned channel, unsigned direction);
    int direction(unsigned subdevice, unsigned channel, unsigned *direction);
    int readChannel(unsigned subdevice, unsigned channel, unsigned *bit);
    int writeChannel(unsigned subdevice, unsigned channel, unsigned bit);
    int bitfield(unsigned subdevice, unsigned mask, unsigned *bits, unsigned baseChannel);
    int dataRead(unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data);
    int dataReadSamples(unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data, unsigned count);
    int dataReadHint(unsigned subdevice, unsigned channel, unsigned range);
    int dataReadDelayed(unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data, unsigned nanoseconds);
    int dataWrite(unsigned subdevice, unsigned channel, unsigned range, lsampl_t data);

    // Instructions as the kernel takes them: INSN_READ, INSN_WRITE, INSN_BITS and INSN_CONFIG (a
    // channel's direction set or asked) on a subdevice; INSN_GTOD and INSN_WAIT on the device.
    int doInstruction(comedi_insn *instruction);
    // Each instruction in turn, up to the first that fails; the number of instructions.
    int doInstructions(comedi_insnlist *list);

    // A subdevice's lock, as comedi_lock takes it: EBUSY when it is held, by this program too.
    int lock(unsigned subdevice);
    int unlock(unsigned subdevice);

private:
    int execute(comedi_insn &instruction);
    int readSamples(const comedi_insn &instruction);
    int writeSamples(const comedi_insn &instruction);
    int readAndWriteBits(const comedi_insn &instruction);
    int configureChannel(const comedi_insn &instruction);
    int setDirection(unsigned subdevice, unsigned channel, bool output);
    int groupDirection(unsigned subdevice, unsigned channel, lsampl_t &direction);
    // The card's error for a call that it refused.
    int cardFailure() const;

    std::unique_ptr<ServedCard> m_card;
    std::mutex m_mutex;
    std::array<bool, 2> m_locked{}; // the subdevices that this handle holds
    comedi_range m_range;
};

} // namespace dio::served::comedilib
