#include "cards/comedi/comedidevices.h"

#include "cards/i8255.h"

#include <comedilib.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace dio::comedi {
namespace {

std::string text(const char *name)
{
    return name ? name : "";
}

// "comedi12" is device file 12; nothing for another name.
std::optional<unsigned long> deviceNumber(const std::string &name)
{
    constexpr std::string_view Prefix = "comedi";
    if (name.size() <= Prefix.size() || name.compare(0, Prefix.size(), Prefix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(Prefix.size());
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoul(digits);
}

} // namespace

std::optional<DeviceSummary> describeDevice(const std::string &path, DeviceError &error)
{
    comedi_t *device = comedi_open(path.c_str());
    if (!device) {
        error.number = comedi_errno();
        error.text = text(comedi_strerror(error.number));
        return std::nullopt;
    }
    DeviceSummary summary{text(comedi_get_board_name(device)), text(comedi_get_driver_name(device)),
                          std::max(comedi_get_n_subdevices(device), 0)};
    for (int subdevice = 0; subdevice < summary.subdevices; ++subdevice) {
        if (comedi_get_subdevice_type(device, unsigned(subdevice)) == COMEDI_SUBD_DIO
            && comedi_get_n_channels(device, unsigned(subdevice)) == LinesPerChip)
            summary.chips.push_back(unsigned(subdevice));
    }
    comedi_close(device);
    return summary;
}

std::vector<std::string> deviceFiles(const std::string &folder)
{
    std::vector<std::pair<unsigned long, std::string>> found;
    std::error_code failed;
    for (const auto &entry : std::filesystem::directory_iterator(folder, failed)) {
        const std::string name = entry.path().filename().string();
        if (const std::optional<unsigned long> number = deviceNumber(name))
            found.emplace_back(*number, entry.path().string());
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (const auto &[number, path] : found)
        paths.push_back(path);
    return paths;
}

} // namespace dio::comedi
