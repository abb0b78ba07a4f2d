#pragma once

// ComediCalls: the few comedilib calls that ComediCard makes, one method per call, with
// comedilib's own arguments and results, so that tests can stand a fake in for the driver.
// An instance speaks for one device file at a time. Results are passed on as comedilib gives
// them: callers test for a negative result, since comedi_dio_read and comedi_dio_write return
// 1 on success where the documentation says 0.

#include <cstdint>
#include <memory>
#include <string>

namespace dio::comedi {

class ComediCalls {
public:
    enum class Direction { Input, Output };

    virtual ~ComediCalls() = default;

    // comedi_open; false when the device could not be opened. Closes any device open before.
    virtual bool open(const std::string &device) = 0;
    // comedi_close, when a device is open.
    virtual void close() = 0;

    // comedi_find_subdevice_by_type(COMEDI_SUBD_DIO): the first digital I/O subdevice at or
    // after `start`, or -1.
    virtual int findDioSubdevice(unsigned start) = 0;
    // comedi_get_n_channels, or -1.
    virtual int channelCount(unsigned subdevice) = 0;
    // comedi_lock: reserves the subdevice for this opening of the device file, so that no other
    // program may read, write or configure it until close(). Negative when it is held already.
    virtual int lock(unsigned subdevice) = 0;

    virtual int dioConfig(unsigned subdevice, unsigned channel, Direction direction) = 0;
    // comedi_dio_get_config: the direction of the channel's block as the driver has it.
    virtual int dioGetConfig(unsigned subdevice, unsigned channel, Direction &direction) = 0;
    virtual int dioBitfield2(unsigned subdevice, std::uint32_t writeMask, std::uint32_t &bits,
                             unsigned baseChannel) = 0;
    virtual int dioWrite(unsigned subdevice, unsigned channel, unsigned bit) = 0;
    virtual int dioRead(unsigned subdevice, unsigned channel, unsigned &bit) = 0;

    // comedi_strerror(comedi_errno()), copied: the text of the last failure.
    virtual std::string lastError() = 0;
};

// The calls made on comedilib itself.
std::unique_ptr<ComediCalls> comedilibCalls();

} // namespace dio::comedi
