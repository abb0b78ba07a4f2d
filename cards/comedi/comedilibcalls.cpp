// The seam's calls made on comedilib itself. This is the one file that sees comedilib, so
// comedi_t never reaches a header.

#include "cards/comedi/comedicalls.h"

#include <comedilib.h>

namespace dio::comedi {
namespace {

class ComedilibCalls final : public ComediCalls {
public:
    ~ComedilibCalls() override { close(); }

    bool open(const std::string &device) override
    {
        close();
        m_device = comedi_open(device.c_str());
        return m_device != nullptr;
    }

    void close() override
    {
        if (m_device)
            comedi_close(m_device);
        m_device = nullptr;
    }

    int findDioSubdevice(unsigned start) override
    {
        return comedi_find_subdevice_by_type(m_device, COMEDI_SUBD_DIO, start);
    }

    int channelCount(unsigned subdevice) override { return comedi_get_n_channels(m_device, subdevice); }

    int lock(unsigned subdevice) override { return comedi_lock(m_device, subdevice); }

    int dioConfig(unsigned subdevice, unsigned channel, Direction direction) override
    {
        return comedi_dio_config(m_device, subdevice, channel,
                                 direction == Direction::Output ? COMEDI_OUTPUT : COMEDI_INPUT);
    }

    int dioGetConfig(unsigned subdevice, unsigned channel, Direction &direction) override
    {
        unsigned value = COMEDI_INPUT;
        const int result = comedi_dio_get_config(m_device, subdevice, channel, &value);
        direction = value == COMEDI_OUTPUT ? Direction::Output : Direction::Input;
        return result;
    }

    int dioBitfield2(unsigned subdevice, std::uint32_t writeMask, std::uint32_t &bits,
                     unsigned baseChannel) override
    {
        unsigned value = bits;
        const int result = comedi_dio_bitfield2(m_device, subdevice, writeMask, &value, baseChannel);
        bits = value;
        return result;
    }

    int dioWrite(unsigned subdevice, unsigned channel, unsigned bit) override
    {
        return comedi_dio_write(m_device, subdevice, channel, bit);
    }

    int dioRead(unsigned subdevice, unsigned channel, unsigned &bit) override
    {
        lsampl_t value = 0;
        const int result = comedi_dio_read(m_device, subdevice, channel, &value);
        bit = value;
        return result;
    }

    std::string lastError() override
    {
        const char *text = comedi_strerror(comedi_errno());
        return text ? text : "unknown error";
    }

private:
    comedi_t *m_device = nullptr;
};

} // namespace

std::unique_ptr<ComediCalls> comedilibCalls()
{
    return std::make_unique<ComedilibCalls>();
}

} // namespace dio::comedi
