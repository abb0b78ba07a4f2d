// The functions of comedilib, as a program preloaded with this library calls them: comedi_open
// of the chosen device path (ZOBLET_DIO_DEVICE, /dev/comedi0 when unset) connects to the served
// card (ZOBLET_DIO_SOCKET) and hands out a handle of this library's; every other path, and every
// call on a handle that comedilib handed out, goes to comedilib itself, the next definition
// after this library's (dlsym(RTLD_NEXT, ...)).
//
// Every function of comedilib that takes a device is written once in the table below, with the
// answer that a served card's handle gets: one of ServedDevice's, or a failure that names the
// function once on standard error. Each definition must match comedilib's declaration, which
// the compiler checks against <comedilib.h>.

// The deprecated functions are declared too, so that their definitions are checked as well.
#define _COMEDILIB_DEPRECATED

#include "cards/served/comedilib/callerror.h"
#include "cards/served/comedilib/serveddevice.h"

#include "base/message.h"
#include "cards/served/address.h"
#include "cards/served/servedcard.h"

#include <comedilib.h>
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#define EXPORTED __attribute__((visibility("default")))

namespace dio::served::comedilib {

namespace {

// The devices that comedi_open handed out here, by their handles.
class Handles {
public:
    comedi_t *handOut(std::shared_ptr<ServedDevice> device)
    {
        comedi_t *handle = reinterpret_cast<comedi_t *>(device.get());
        const std::lock_guard lock(m_mutex);
        m_devices.emplace(handle, std::move(device));
        return handle;
    }

    // The device behind a handle of ours; none for comedilib's own.
    std::shared_ptr<ServedDevice> find(comedi_t *handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(handle);
        return found != m_devices.end() ? found->second : nullptr;
    }

    std::shared_ptr<ServedDevice> takeBack(comedi_t *handle)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_devices.find(handle);
        if (found == m_devices.end())
            return nullptr;
        std::shared_ptr<ServedDevice> device = std::move(found->second);
        m_devices.erase(found);
        return device;
    }

private:
    std::mutex m_mutex;
    std::map<comedi_t *, std::shared_ptr<ServedDevice>> m_devices;
};

// Never destroyed: a program may still call comedilib from its own exit handlers.
Handles &handles()
{
    static Handles &handles = *new Handles;
    return handles;
}

// The device that a call is made on: its first argument, or for the slowly varying measurements,
// the device given to comedi_sv_init, or the one that the measurement was set up on.
comedi_t *deviceOf(comedi_t *device, auto...)
{
    return device;
}

comedi_t *deviceOf(comedi_sv_t *, comedi_t *device, auto...)
{
    return device;
}

comedi_t *deviceOf(comedi_sv_t *measurement, auto...)
{
    return measurement ? measurement->dev : nullptr;
}

// A function of comedilib itself, found after this library in the loader's order.
template <class Function>
class Comedilib {
public:
    explicit Comedilib(const char *name)
        : m_function(reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name)))
    {
        if (!m_function)
            printError("comedilib has no " + std::string(name));
    }

    template <class... Arguments>
    auto operator()(Arguments... arguments) const
    {
        using Result = std::invoke_result_t<Function, Arguments...>;
        if (!m_function) {
            if constexpr (!std::is_void_v<Result>)
                return fail<Result>(ENOSYS);
            else
                return;
        }
        leaveErrorToComedilib();
        return m_function(arguments...);
    }

private:
    Function m_function;
};

// What a handle of ours answers, one call at a time; no exception leaves for the C program.
template <class Result, class Answer>
Result answered(ServedDevice &device, Answer answer)
{
    try {
        const std::lock_guard lock(device.mutex());
        return answer(device);
    } catch (...) {
        return fail<Result>(ENOMEM);
    }
}

template <class Result>
Result notAnswered(const char *call)
{
    sayNotAnswered(call);
    return fail<Result>(ENOTSUP);
}

// The device path that reaches the served card.
std::string chosenDevicePath()
{
    const char *chosen = std::getenv("ZOBLET_DIO_DEVICE");
    return chosen && *chosen ? chosen : "/dev/comedi0";
}

// A connection to the served card, as a device of comedilib's; none, having said why, when no
// server answers.
comedi_t *openServedCard()
{
    std::string why;
    errno = 0;
    std::unique_ptr<ServedCard> card = ServedCard::connect(socketPath(), why);
    if (!card) {
        const int error = errno != 0 ? errno : ECONNREFUSED;
        printError(why);
        return fail<comedi_t *>(error);
    }
    if (!card->openAsIs())
        return fail<comedi_t *>(card->lastError());
    return handles().handOut(std::make_shared<ServedDevice>(std::move(card)));
}

} // namespace

} // namespace dio::served::comedilib

using namespace dio::served::comedilib;

extern "C" {

EXPORTED comedi_t *comedi_open(const char *path)
{
    if (path && path == chosenDevicePath()) {
        try {
            return openServedCard();
        } catch (...) {
            return fail<comedi_t *>(ENOMEM);
        }
    }
    static const Comedilib<decltype(&comedi_open)> comedilib("comedi_open");
    return comedilib(path);
}

EXPORTED int comedi_close(comedi_t *it)
{
    if (handles().takeBack(it))
        return 0;
    static const Comedilib<decltype(&comedi_close)> comedilib("comedi_close");
    return comedilib(it);
}

EXPORTED int comedi_errno(void)
{
    if (const std::optional<int> error = callError())
        return *error;
    static const Comedilib<decltype(&comedi_errno)> comedilib("comedi_errno");
    return comedilib();
}

EXPORTED void comedi_perror(const char *s)
{
    if (const std::optional<int> error = callError()) {
        std::fprintf(stderr, "%s: %s\n", s ? s : "comedilib", comedi_strerror(*error));
        return;
    }
    static const Comedilib<decltype(&comedi_perror)> comedilib("comedi_perror");
    comedilib(s);
}

} // extern "C"

// ANSWERED(result, name, (parameters), (arguments), answer): `answer` is what a handle of ours
// answers, an expression of `device`, its ServedDevice.
// NOT_ANSWERED(result, name, (parameters), (arguments)): a handle of ours fails, with ENOTSUP,
// and names the function once on standard error.
#define INTERPOSED(Result, name, parameters, arguments, answer)                                                \
    extern "C" EXPORTED Result name parameters                                                                 \
    {                                                                                                          \
        if (const std::shared_ptr<ServedDevice> served = handles().find(deviceOf arguments))                   \
            return answered<Result>(*served, [&]([[maybe_unused]] ServedDevice &device) -> Result { return answer; }); \
        static const Comedilib<decltype(&name)> comedilib(#name);                                              \
        return comedilib arguments;                                                                            \
    }
#define ANSWERED(Result, name, parameters, arguments, answer) INTERPOSED(Result, name, parameters, arguments, answer)
#define NOT_ANSWERED(Result, name, parameters, arguments)                                                      \
    INTERPOSED(Result, name, parameters, arguments, notAnswered<Result>(#name))

// The device.
ANSWERED(int, comedi_fileno, (comedi_t *it), (it), device.fileDescriptor())
ANSWERED(int, comedi_get_n_subdevices, (comedi_t *it), (it), device.subdeviceCount())
ANSWERED(int, comedi_get_version_code, (comedi_t *it), (it), device.versionCode())
ANSWERED(const char *, comedi_get_driver_name, (comedi_t *it), (it), device.driverName())
ANSWERED(const char *, comedi_get_board_name, (comedi_t *it), (it), device.boardName())
ANSWERED(int, comedi_get_read_subdevice, (comedi_t *it), (it), device.commandSubdevice())
ANSWERED(int, comedi_get_write_subdevice, (comedi_t *it), (it), device.commandSubdevice())

// Its subdevices and channels.
ANSWERED(int, comedi_get_subdevice_type, (comedi_t *it, unsigned int subdevice), (it, subdevice),
         device.subdeviceType(subdevice))
ANSWERED(int, comedi_find_subdevice_by_type, (comedi_t *it, int type, unsigned int start), (it, type, start),
         device.findSubdevice(type, start))
ANSWERED(int, comedi_get_subdevice_flags, (comedi_t *it, unsigned int subdevice), (it, subdevice),
         device.subdeviceFlags(subdevice))
ANSWERED(int, comedi_get_n_channels, (comedi_t *it, unsigned int subdevice), (it, subdevice),
         device.channelCount(subdevice))
ANSWERED(int, comedi_range_is_chan_specific, (comedi_t *it, unsigned int subdevice), (it, subdevice),
         device.dependsOnChannel(subdevice))
ANSWERED(int, comedi_maxdata_is_chan_specific, (comedi_t *it, unsigned int subdevice), (it, subdevice),
         device.dependsOnChannel(subdevice))
ANSWERED(lsampl_t, comedi_get_maxdata, (comedi_t *it, unsigned int subdevice, unsigned int channel),
         (it, subdevice, channel), device.maxdata(subdevice, channel))
ANSWERED(int, comedi_get_n_ranges, (comedi_t *it, unsigned int subdevice, unsigned int channel),
         (it, subdevice, channel), device.rangeCount(subdevice, channel))
ANSWERED(comedi_range *, comedi_get_range,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range),
         (it, subdevice, channel, range), device.range(subdevice, channel, range))
ANSWERED(int, comedi_find_range,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int unit, double min, double max),
         (it, subdevice, channel, unit, min, max), device.findRange(subdevice, channel, unit, min, max))

// Digital I/O.
ANSWERED(int, comedi_dio_config, (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int direction),
         (it, subdevice, channel, direction), device.configure(subdevice, channel, direction))
ANSWERED(int, comedi_dio_get_config,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int *direction),
         (it, subdevice, channel, direction), device.direction(subdevice, channel, direction))
ANSWERED(int, comedi_dio_read, (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int *bit),
         (it, subdevice, channel, bit), device.readChannel(subdevice, channel, bit))
ANSWERED(int, comedi_dio_write, (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int bit),
         (it, subdevice, channel, bit), device.writeChannel(subdevice, channel, bit))
ANSWERED(int, comedi_dio_bitfield2,
         (comedi_t *it, unsigned int subdevice, unsigned int mask, unsigned int *bits, unsigned int base),
         (it, subdevice, mask, bits, base), device.bitfield(subdevice, mask, bits, base))
ANSWERED(int, comedi_dio_bitfield, (comedi_t *it, unsigned int subdevice, unsigned int mask, unsigned int *bits),
         (it, subdevice, mask, bits), device.bitfield(subdevice, mask, bits, 0))
ANSWERED(int, comedi_data_read,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
          lsampl_t *data),
         (it, subdevice, channel, range, aref, data), device.dataRead(subdevice, channel, range, data))
ANSWERED(int, comedi_data_read_n,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
          lsampl_t *data, unsigned int n),
         (it, subdevice, channel, range, aref, data, n), device.dataReadSamples(subdevice, channel, range, data, n))
ANSWERED(int, comedi_data_read_hint,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref),
         (it, subdevice, channel, range, aref), device.dataReadHint(subdevice, channel, range))
ANSWERED(int, comedi_data_read_delayed,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
          lsampl_t *data, unsigned int nanoseconds),
         (it, subdevice, channel, range, aref, data, nanoseconds),
         device.dataReadDelayed(subdevice, channel, range, data, nanoseconds))
ANSWERED(int, comedi_data_write,
         (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
          lsampl_t data),
         (it, subdevice, channel, range, aref, data), device.dataWrite(subdevice, channel, range, data))
ANSWERED(int, comedi_do_insn, (comedi_t *it, comedi_insn *instruction), (it, instruction),
         device.doInstruction(instruction))
ANSWERED(int, comedi_do_insnlist, (comedi_t *it, comedi_insnlist *list), (it, list), device.doInstructions(list))
ANSWERED(int, comedi_lock, (comedi_t *it, unsigned int subdevice), (it, subdevice), device.lock(subdevice))
ANSWERED(int, comedi_unlock, (comedi_t *it, unsigned int subdevice), (it, subdevice), device.unlock(subdevice))

// Commands and their buffers: the 8255 has none.
NOT_ANSWERED(int, comedi_get_cmd_src_mask, (comedi_t *it, unsigned int subdevice, comedi_cmd *cmd),
             (it, subdevice, cmd))
NOT_ANSWERED(int, comedi_get_cmd_generic_timed,
             (comedi_t *it, unsigned int subdevice, comedi_cmd *cmd, unsigned chanlist_len, unsigned scan_period_ns),
             (it, subdevice, cmd, chanlist_len, scan_period_ns))
NOT_ANSWERED(int, comedi_command, (comedi_t *it, comedi_cmd *cmd), (it, cmd))
NOT_ANSWERED(int, comedi_command_test, (comedi_t *it, comedi_cmd *cmd), (it, cmd))
NOT_ANSWERED(int, comedi_cancel, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_poll, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_internal_trigger, (comedi_t *it, unsigned subdevice, unsigned trignum),
             (it, subdevice, trignum))
NOT_ANSWERED(int, comedi_set_read_subdevice, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_set_write_subdevice, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_get_buffer_size, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_get_max_buffer_size, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_set_buffer_size, (comedi_t *it, unsigned int subdevice, unsigned int len),
             (it, subdevice, len))
NOT_ANSWERED(int, comedi_set_max_buffer_size, (comedi_t *it, unsigned int subdevice, unsigned int max_size),
             (it, subdevice, max_size))
NOT_ANSWERED(int, comedi_get_buffer_contents, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_mark_buffer_read, (comedi_t *it, unsigned int subdevice, unsigned int bytes),
             (it, subdevice, bytes))
NOT_ANSWERED(int, comedi_mark_buffer_written, (comedi_t *it, unsigned int subdevice, unsigned int bytes),
             (it, subdevice, bytes))
NOT_ANSWERED(int, comedi_get_buffer_read_offset, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_get_buffer_write_offset, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_get_buffer_read_count, (comedi_t *it, unsigned int subdevice, unsigned int *read_count),
             (it, subdevice, read_count))
NOT_ANSWERED(int, comedi_get_buffer_write_count, (comedi_t *it, unsigned int subdevice, unsigned int *write_count),
             (it, subdevice, write_count))
NOT_ANSWERED(int, comedi_get_buffer_offset, (comedi_t *it, unsigned int subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_get_hardware_buffer_size,
             (comedi_t *it, unsigned subdevice, enum comedi_io_direction direction), (it, subdevice, direction))

// Counters, timers, routing and triggers, set through INSN_CONFIG: the 8255 has none.
NOT_ANSWERED(int, comedi_arm, (comedi_t *it, unsigned subdevice, unsigned source), (it, subdevice, source))
NOT_ANSWERED(int, comedi_arm_channel, (comedi_t *it, unsigned subdevice, unsigned channel, unsigned source),
             (it, subdevice, channel, source))
NOT_ANSWERED(int, comedi_disarm, (comedi_t *it, unsigned subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_disarm_channel, (comedi_t *it, unsigned subdevice, unsigned channel),
             (it, subdevice, channel))
NOT_ANSWERED(int, comedi_reset, (comedi_t *it, unsigned subdevice), (it, subdevice))
NOT_ANSWERED(int, comedi_reset_channel, (comedi_t *it, unsigned subdevice, unsigned channel),
             (it, subdevice, channel))
NOT_ANSWERED(int, comedi_get_clock_source,
             (comedi_t *it, unsigned subdevice, unsigned channel, unsigned *clock, unsigned *period_ns),
             (it, subdevice, channel, clock, period_ns))
NOT_ANSWERED(int, comedi_set_clock_source,
             (comedi_t *it, unsigned subdevice, unsigned channel, unsigned clock, unsigned period_ns),
             (it, subdevice, channel, clock, period_ns))
NOT_ANSWERED(int, comedi_get_gate_source,
             (comedi_t *it, unsigned subdevice, unsigned channel, unsigned gate, unsigned *source),
             (it, subdevice, channel, gate, source))
NOT_ANSWERED(int, comedi_set_gate_source,
             (comedi_t *it, unsigned subdevice, unsigned channel, unsigned gate_index, unsigned gate_source),
             (it, subdevice, channel, gate_index, gate_source))
NOT_ANSWERED(int, comedi_set_other_source,
             (comedi_t *it, unsigned subdevice, unsigned channel, unsigned other, unsigned source),
             (it, subdevice, channel, other, source))
NOT_ANSWERED(int, comedi_get_routing, (comedi_t *it, unsigned subdevice, unsigned channel, unsigned *routing),
             (it, subdevice, channel, routing))
NOT_ANSWERED(int, comedi_set_routing, (comedi_t *it, unsigned subdevice, unsigned channel, unsigned routing),
             (it, subdevice, channel, routing))
NOT_ANSWERED(int, comedi_set_counter_mode, (comedi_t *it, unsigned subdevice, unsigned channel, unsigned mode_bits),
             (it, subdevice, channel, mode_bits))
NOT_ANSWERED(int, comedi_set_filter, (comedi_t *it, unsigned subdevice, unsigned channel, unsigned filter),
             (it, subdevice, channel, filter))
NOT_ANSWERED(int, comedi_digital_trigger_disable, (comedi_t *it, unsigned subdevice, unsigned trigger_id),
             (it, subdevice, trigger_id))
NOT_ANSWERED(int, comedi_digital_trigger_enable_edges,
             (comedi_t *it, unsigned subdevice, unsigned trigger_id, unsigned base_input, unsigned rising_edge_inputs,
              unsigned falling_edge_inputs),
             (it, subdevice, trigger_id, base_input, rising_edge_inputs, falling_edge_inputs))
NOT_ANSWERED(int, comedi_digital_trigger_enable_levels,
             (comedi_t *it, unsigned subdevice, unsigned trigger_id, unsigned base_input, unsigned high_level_inputs,
              unsigned low_level_inputs),
             (it, subdevice, trigger_id, base_input, high_level_inputs, low_level_inputs))

// Calibration and slowly varying measurements, which are for analog channels.
NOT_ANSWERED(int, comedi_apply_calibration,
             (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
              const char *cal_file_path),
             (it, subdevice, channel, range, aref, cal_file_path))
NOT_ANSWERED(int, comedi_apply_parsed_calibration,
             (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
              const comedi_calibration_t *calibration),
             (it, subdevice, channel, range, aref, calibration))
NOT_ANSWERED(char *, comedi_get_default_calibration_path, (comedi_t *it), (it))
NOT_ANSWERED(int, comedi_get_hardcal_converter,
             (comedi_t *it, unsigned subdevice, unsigned channel, unsigned range,
              enum comedi_conversion_direction direction, comedi_polynomial_t *polynomial),
             (it, subdevice, channel, range, direction, polynomial))
NOT_ANSWERED(int, comedi_sv_init, (comedi_sv_t *measurement, comedi_t *it, unsigned int subdevice, unsigned int channel),
             (measurement, it, subdevice, channel))
NOT_ANSWERED(int, comedi_sv_update, (comedi_sv_t *measurement), (measurement))
NOT_ANSWERED(int, comedi_sv_measure, (comedi_sv_t *measurement, double *data), (measurement, data))

// Deprecated.
NOT_ANSWERED(int, comedi_trigger, (comedi_t *it, comedi_trig *trig), (it, trig))
NOT_ANSWERED(int, comedi_get_timer,
             (comedi_t *it, unsigned int subdevice, double freq, unsigned int *trigvar, double *actual_freq),
             (it, subdevice, freq, trigvar, actual_freq))
NOT_ANSWERED(int, comedi_timed_1chan,
             (comedi_t *it, unsigned int subdevice, unsigned int channel, unsigned int range, unsigned int aref,
              double freq, unsigned int n_samples, double *data),
             (it, subdevice, channel, range, aref, freq, n_samples, data))
NOT_ANSWERED(int, comedi_get_rangetype, (comedi_t *it, unsigned int subdevice, unsigned int channel),
             (it, subdevice, channel))

// The old name of comedi_get_buffer_contents, which comedilib exports without declaring it.
extern "C" int comedi_get_front_count(comedi_t *it, unsigned int subdevice);
NOT_ANSWERED(int, comedi_get_front_count, (comedi_t *it, unsigned int subdevice), (it, subdevice))
