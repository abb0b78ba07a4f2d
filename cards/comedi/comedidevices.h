#pragma once

// The comedi devices of the machine as comedilib describes them, for a listing of the cards
// (--list-cards): each device file's board and driver, and which of its subdevices are digital
// I/O of 24 channels, the 8255s that the program can take for CN1 and CN2. A look only: no
// subdevice is reserved or configured.

#include <optional>
#include <string>
#include <vector>

namespace dio::comedi {

struct DeviceSummary {
    std::string board;                    // comedi_get_board_name: "pci-dio48h", "8255"
    std::string driver;                   // comedi_get_driver_name: "8255_pci", "8255"
    int subdevices = 0;                   // comedi_get_n_subdevices
    std::vector<unsigned> chips = {};     // the digital I/O subdevices of 24 channels, in order
};

// Why a device file did not describe itself: comedilib's text and errno value.
struct DeviceError {
    std::string text;
    int number = 0;
};

// comedilib's description of the device file at `path`; none, with why, when comedi_open fails.
std::optional<DeviceSummary> describeDevice(const std::string &path, DeviceError &error);

// The comedi device files in `folder` ("/dev"): comedi0, comedi1, ... by number, without the
// files of single subdevices (comedi0_subd2).
std::vector<std::string> deviceFiles(const std::string &folder = "/dev");

} // namespace dio::comedi
