#include "cards/served/comedilib/serveddevice.h"

#include "cards/served/comedilib/callerror.h"

#include <comedi_errno.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include <sys/time.h>

namespace dio::served::comedilib {

namespace {

constexpr unsigned SubdeviceCount = DeviceCount;
constexpr unsigned ChannelsPerSubdevice = LinesPerChip;
// What the comedi core of a current kernel reports: 0.7.76.
constexpr int KernelVersionCode = 0x00074c;
// The kernel's range_digital, which comedilib gives for every digital channel: 0 to 5 V.
constexpr double DigitalRangeMaximum = 5.0;
// The kernel's limits on an instruction: its samples, and the wait that INSN_WAIT makes.
constexpr unsigned MaxSamples = 65536;
constexpr lsampl_t LongestWaitNanoseconds = 100000;

bool isSubdevice(unsigned subdevice) { return subdevice < SubdeviceCount; }
bool isChannel(unsigned channel) { return channel < ChannelsPerSubdevice; }

// comedilib's own checks of a subdevice and a channel: the error it fails with, or 0.
int addressError(unsigned subdevice, unsigned channel)
{
    if (!isSubdevice(subdevice))
        return EINVAL_SUBD;
    return isChannel(channel) ? 0 : EINVAL_CHAN;
}

comedi_insn instructionOf(unsigned kind, unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data,
                          unsigned count)
{
    comedi_insn instruction{};
    instruction.insn = kind;
    instruction.n = count;
    instruction.data = data;
    instruction.subdev = subdevice;
    instruction.chanspec = CR_PACK(channel, range, 0);
    return instruction;
}

const DirectionGroup &groupOf(unsigned channel)
{
    return *std::find_if(DirectionGroups.begin(), DirectionGroups.end(),
                         [channel](const DirectionGroup &group) { return group.lines() & (1u << channel); });
}

// A channel of a subdevice as the card numbers it.
int cardChannel(unsigned subdevice, unsigned channel)
{
    return channelOf(int(subdevice), int(channel));
}

// The channel that an instruction reads or writes, with the one range there is.
bool addressesAChannel(const comedi_insn &instruction)
{
    return isChannel(CR_CHAN(instruction.chanspec)) && CR_RANGE(instruction.chanspec) == 0;
}

int timeOfDay(const comedi_insn &instruction)
{
    if (instruction.n != 2)
        return fail(EINVAL);
    timeval now{};
    ::gettimeofday(&now, nullptr);
    instruction.data[0] = lsampl_t(now.tv_sec);
    instruction.data[1] = lsampl_t(now.tv_usec);
    return 2;
}

int wait(const comedi_insn &instruction)
{
    if (instruction.n != 1 || instruction.data[0] >= LongestWaitNanoseconds)
        return fail(EINVAL);
    timespec left{0, long(instruction.data[0])};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return 1;
}

} // namespace

ServedDevice::ServedDevice(std::unique_ptr<ServedCard> card)
    : m_card(std::move(card)), m_range{0.0, DigitalRangeMaximum, UNIT_volt}
{
}

int ServedDevice::subdeviceCount() const
{
    return int(SubdeviceCount);
}

int ServedDevice::versionCode() const
{
    return KernelVersionCode;
}

const char *ServedDevice::driverName() const
{
    return "zoblet_dio_sim";
}

const char *ServedDevice::boardName() const
{
    return "zoblet-dio simulated card";
}

int ServedDevice::commandSubdevice() const
{
    return -1;
}

int ServedDevice::fileDescriptor() const
{
    return fail(EBADF);
}

int ServedDevice::subdeviceType(unsigned subdevice) const
{
    return isSubdevice(subdevice) ? COMEDI_SUBD_DIO : fail(EINVAL_SUBD);
}

int ServedDevice::findSubdevice(int type, unsigned start) const
{
    if (!isSubdevice(start))
        return fail(EINVAL_SUBD);
    return type == COMEDI_SUBD_DIO ? int(start) : -1;
}

int ServedDevice::subdeviceFlags(unsigned subdevice) const
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL_SUBD);
    const int held = m_locked[subdevice] ? SDF_LOCKED | SDF_LOCK_OWNER : 0;
    return SDF_READABLE | SDF_WRITABLE | held;
}

int ServedDevice::channelCount(unsigned subdevice) const
{
    return isSubdevice(subdevice) ? int(ChannelsPerSubdevice) : fail(EINVAL_SUBD);
}

int ServedDevice::dependsOnChannel(unsigned subdevice) const
{
    return isSubdevice(subdevice) ? 0 : fail(EINVAL_SUBD);
}

lsampl_t ServedDevice::maxdata(unsigned subdevice, unsigned channel) const
{
    if (const int error = addressError(subdevice, channel)) {
        setCallError(error);
        return 0;
    }
    return 1;
}

int ServedDevice::rangeCount(unsigned subdevice, unsigned channel) const
{
    const int error = addressError(subdevice, channel);
    return error ? fail(error) : 1;
}

comedi_range *ServedDevice::range(unsigned subdevice, unsigned channel, unsigned index)
{
    if (const int error = addressError(subdevice, channel))
        return fail<comedi_range *>(error);
    // comedilib leaves no error for a range past the last.
    return index == 0 ? &m_range : nullptr;
}

int ServedDevice::findRange(unsigned subdevice, unsigned channel, unsigned unit, double min, double max) const
{
    if (const int error = addressError(subdevice, channel))
        return fail(error);
    // The one range, when it holds [min, max]; comedilib leaves no error when it does not.
    return unit == m_range.unit && min >= m_range.min && max <= m_range.max ? 0 : -1;
}

int ServedDevice::configure(unsigned subdevice, unsigned channel, unsigned direction)
{
    if (const int error = addressError(subdevice, channel))
        return fail(error);
    lsampl_t data = direction;
    comedi_insn instruction = instructionOf(INSN_CONFIG, subdevice, channel, 0, &data, 1);
    return execute(instruction) < 0 ? -1 : 0;
}

int ServedDevice::direction(unsigned subdevice, unsigned channel, unsigned *direction)
{
    if (const int error = addressError(subdevice, channel))
        return fail(error);
    lsampl_t data[2] = {INSN_CONFIG_DIO_QUERY, 0};
    comedi_insn instruction = instructionOf(INSN_CONFIG, subdevice, channel, 0, data, 2);
    if (execute(instruction) < 0)
        return -1;
    *direction = data[1];
    return 0;
}

int ServedDevice::readChannel(unsigned subdevice, unsigned channel, unsigned *bit)
{
    if (const int error = addressError(subdevice, channel))
        return fail(error);
    comedi_insn instruction = instructionOf(INSN_READ, subdevice, channel, 0, bit, 1);
    return execute(instruction);
}

int ServedDevice::writeChannel(unsigned subdevice, unsigned channel, unsigned bit)
{
    if (const int error = addressError(subdevice, channel))
        return fail(error);
    comedi_insn instruction = instructionOf(INSN_WRITE, subdevice, channel, 0, &bit, 1);
    return execute(instruction);
}

int ServedDevice::bitfield(unsigned subdevice, unsigned mask, unsigned *bits, unsigned baseChannel)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL_SUBD);
    lsampl_t data[2] = {mask, *bits};
    comedi_insn instruction = instructionOf(INSN_BITS, subdevice, baseChannel, 0, data, 2);
    if (execute(instruction) < 0)
        return -1;
    *bits = data[1];
    return 0;
}

int ServedDevice::dataRead(unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL_SUBD);
    comedi_insn instruction = instructionOf(INSN_READ, subdevice, channel, range, data, 1);
    return execute(instruction);
}

int ServedDevice::dataReadSamples(unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data,
                                  unsigned count)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL_SUBD);
    comedi_insn instruction = instructionOf(INSN_READ, subdevice, channel, range, data, count);
    return execute(instruction) < 0 ? -1 : 0;
}

int ServedDevice::dataReadHint(unsigned subdevice, unsigned channel, unsigned range)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL_SUBD);
    comedi_insn instruction = instructionOf(INSN_READ, subdevice, channel, range, nullptr, 0);
    return execute(instruction);
}

int ServedDevice::dataReadDelayed(unsigned subdevice, unsigned channel, unsigned range, lsampl_t *data,
                                  unsigned nanoseconds)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL_SUBD);
    // As comedilib sends it: the channel chosen, the wait, then the sample.
    lsampl_t wait = nanoseconds;
    comedi_insn instructions[] = {instructionOf(INSN_READ, subdevice, channel, range, nullptr, 0),
                                  instructionOf(INSN_WAIT, 0, 0, 0, &wait, 1),
                                  instructionOf(INSN_READ, subdevice, channel, range, data, 1)};
    comedi_insnlist list{3, instructions};
    return doInstructions(&list);
}

int ServedDevice::dataWrite(unsigned subdevice, unsigned channel, unsigned range, lsampl_t data)
{
    if (const int error = addressError(subdevice, channel))
        return fail(error);
    comedi_insn instruction = instructionOf(INSN_WRITE, subdevice, channel, range, &data, 1);
    return execute(instruction);
}

int ServedDevice::doInstruction(comedi_insn *instruction)
{
    if (!instruction)
        return fail(EFAULT);
    // The kernel takes the samples that one instruction may have and leaves the rest, where it
    // refuses an instruction of a list that has more.
    comedi_insn taken = *instruction;
    taken.n = std::min(taken.n, MaxSamples);
    return execute(taken);
}

int ServedDevice::doInstructions(comedi_insnlist *list)
{
    if (!list || (list->n_insns > 0 && !list->insns))
        return fail(EFAULT);
    for (unsigned index = 0; index < list->n_insns; ++index) {
        if (execute(list->insns[index]) < 0)
            return -1;
    }
    return int(list->n_insns);
}

int ServedDevice::lock(unsigned subdevice)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL);
    if (m_locked[subdevice])
        return fail(EBUSY);
    if (!m_card->lock(int(subdevice)))
        return cardFailure();
    m_locked[subdevice] = true;
    return 0;
}

int ServedDevice::unlock(unsigned subdevice)
{
    if (!isSubdevice(subdevice))
        return fail(EINVAL);
    if (!m_card->unlock(int(subdevice)))
        return cardFailure();
    m_locked[subdevice] = false;
    return 0;
}

int ServedDevice::execute(comedi_insn &instruction)
{
    if (instruction.n > 0 && !instruction.data)
        return fail(EFAULT);
    if (instruction.n > MaxSamples)
        return fail(EINVAL);
    if (instruction.insn == INSN_GTOD)
        return timeOfDay(instruction);
    if (instruction.insn == INSN_WAIT)
        return wait(instruction);
    if (!isSubdevice(instruction.subdev))
        return fail(EINVAL);
    switch (instruction.insn) {
    case INSN_READ:
        return readSamples(instruction);
    case INSN_WRITE:
        return writeSamples(instruction);
    case INSN_BITS:
        return readAndWriteBits(instruction);
    case INSN_CONFIG:
        return configureChannel(instruction);
    default:
        return fail(EINVAL);
    }
}

int ServedDevice::readSamples(const comedi_insn &instruction)
{
    if (!addressesAChannel(instruction))
        return fail(EINVAL);
    const int channel = cardChannel(instruction.subdev, CR_CHAN(instruction.chanspec));
    for (unsigned sample = 0; sample < instruction.n; ++sample) {
        bool on = false;
        if (!m_card->readChannel(channel, on))
            return cardFailure();
        instruction.data[sample] = on ? 1 : 0;
    }
    return int(instruction.n);
}

int ServedDevice::writeSamples(const comedi_insn &instruction)
{
    const lsampl_t *samples = instruction.data;
    if (!addressesAChannel(instruction)
        || std::any_of(samples, samples + instruction.n, [](lsampl_t sample) { return sample > 1; }))
        return fail(EINVAL);
    const int channel = cardChannel(instruction.subdev, CR_CHAN(instruction.chanspec));
    for (unsigned sample = 0; sample < instruction.n; ++sample) {
        if (!m_card->writeChannel(channel, samples[sample] != 0))
            return cardFailure();
    }
    return int(instruction.n);
}

// data[0] is the mask of the lines to write, data[1] their values and then the lines read; both
// counted from the instruction's channel, as the kernel shifts them for a subdevice of 32
// channels or fewer.
int ServedDevice::readAndWriteBits(const comedi_insn &instruction)
{
    const unsigned base = CR_CHAN(instruction.chanspec);
    if (instruction.n != 2 || !isChannel(base))
        return fail(EINVAL);
    const std::uint32_t mask = (instruction.data[0] << base) & ChipMask;
    const std::uint32_t values = (instruction.data[1] << base) & ChipMask;
    std::uint32_t levels = 0;
    if (!m_card->bits(int(instruction.subdev), mask, values, levels))
        return cardFailure();
    instruction.data[1] = levels >> base;
    return 2;
}

int ServedDevice::configureChannel(const comedi_insn &instruction)
{
    const unsigned channel = CR_CHAN(instruction.chanspec);
    if (instruction.n < 1 || !isChannel(channel))
        return fail(EINVAL);
    switch (instruction.data[0]) {
    case INSN_CONFIG_DIO_INPUT:
    case INSN_CONFIG_DIO_OUTPUT:
        if (instruction.n != 1)
            return fail(EINVAL);
        if (setDirection(instruction.subdev, channel, instruction.data[0] == INSN_CONFIG_DIO_OUTPUT) < 0)
            return -1;
        return 1;
    case INSN_CONFIG_DIO_QUERY:
        if (instruction.n != 2)
            return fail(EINVAL);
        if (groupDirection(instruction.subdev, channel, instruction.data[1]) < 0)
            return -1;
        return 2;
    default:
        return fail(EINVAL);
    }
}

// The chip's directions as they are now (another program may have changed them), with the
// channel's group changed, written as a mode-set word: the chip clears its output latches.
int ServedDevice::setDirection(unsigned subdevice, unsigned channel, bool output)
{
    int word = 0;
    if (!m_card->readDirections(int(subdevice), word))
        return cardFailure();
    const std::uint8_t inputBit = groupOf(channel).inputBit;
    if (!m_card->configure(int(subdevice), output ? word & ~inputBit : word | inputBit))
        return cardFailure();
    return 0;
}

int ServedDevice::groupDirection(unsigned subdevice, unsigned channel, lsampl_t &direction)
{
    int word = 0;
    if (!m_card->readDirections(int(subdevice), word))
        return cardFailure();
    direction = (word & groupOf(channel).inputBit) ? COMEDI_INPUT : COMEDI_OUTPUT;
    return 0;
}

int ServedDevice::cardFailure() const
{
    switch (const int error = m_card->lastError()) {
    case 0:
        return fail(EIO);
    case EPIPE: // the server has gone, found when sending rather than when reading its answer
        return fail(ECONNRESET);
    default:
        return fail(error);
    }
}

} // namespace dio::served::comedilib
