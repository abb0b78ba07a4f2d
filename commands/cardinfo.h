#pragma once

// zoblet-dio --info and --list-cards: what a user asks first of the card and of the machine, as
// gpioinfo and gpiodetect tell it of GPIO chips.
//
//   --info        every line of the card, one a line: its name, the user's name of it (- for
//                 none), its direction, its level as --get tells it, and whether another program
//                 holds its chip (free or held), and then active-low for a line that is:
//                   CN1.PA0  pump  output  1  free
//                   CN2.PB0  door  input   1  free  active-low
//                 A real card's chip that another program holds (comedi_lock) answers nothing
//                 until it is let go: its lines show - for direction and level, and one line
//                 on standard error says so. The simulated card that a zoblet-dio serves is held
//                 while one of its panels, or another program, has locked it; its lines are read
//                 all the same.
//   --list-cards  the comedi device files, one a line, with each card's board and driver and
//                 which of its subdevices are digital I/O of 24 channels (an 8255 each, which
//                 --subdevices can choose), and the simulated card when a zoblet-dio serves it:
//                   /dev/comedi0: board pci-dio48h, driver 8255_pci, 3 subdevices, 24-line DIO: 0, 1
//                   sim: the simulated card that zoblet-dio serves (process 4242), 24-line DIO: CN1, CN2
//
// Neither drives anything or keeps anything reserved: --info reserves each free chip of a real
// card only while it reads it, as the driver wants. A comedi device file that is missing is told
// in one line that says which driver to load and where to look.
//
// Exit statuses: 0 done, 1 standard output not written, 3 the card did not open (--info) or
// there is no card at all (--list-cards).
//
// Plain C++ without Qt, so that the test machine of the real comedi stack runs it as it is.

#include "cards/comedi/comedicalls.h"
#include "cards/comedi/comedicard.h"
#include "cards/comedi/comedidevices.h"
#include "cards/lines/linenames.h"
#include "commands/commandcard.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dio {
class Trace;
}

namespace dio::commands {

struct InfoRequest {
    std::string device = "sim";
    std::optional<dio::comedi::ComediCard::Subdevices> subdevices = {};
    dio::lines::LineNames names = {};
    dio::ActiveLowLines activeLow = {}; // levels told inverted
};

// Prints every line of the card that the request names; a real card is reached through `calls`
// (comedilib's when none is given). Its reads go into `trace`, when there is one, under the
// window name "info".
int runInfo(const InfoRequest &request, dio::Trace *trace, const CommandConsole &console,
            std::unique_ptr<dio::comedi::ComediCalls> calls = nullptr);

// Where --list-cards looks: the comedi device files, and what comedilib says of each.
struct CardFinder {
    std::function<std::vector<std::string>()> deviceFiles;
    std::function<std::optional<dio::comedi::DeviceSummary>(const std::string &path, dio::comedi::DeviceError &error)>
        describe;
};

// The machine's own: /dev and comedilib.
CardFinder machineCards();

int runListCards(const CommandConsole &console, const CardFinder &finder = machineCards());

// The line for a comedi device file `path` that does not exist: which driver makes it, and where
// to see what the driver found.
std::string missingDeviceLine(const std::string &path);

} // namespace dio::commands
