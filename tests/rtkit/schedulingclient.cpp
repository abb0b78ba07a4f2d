// The process under test for tst_rtkit: a desktop user's program whose main thread asks for
// real-time scheduling as the stepper's thread does, when told to.
//
// It first becomes the user nobody (65534) with an RLIMIT_RTPRIO of 0, so that the kernel
// refuses the thread real-time scheduling directly and RealtimeScheduling turns to RealtimeKit
// on the system bus (DBUS_SYSTEM_BUS_ADDRESS). Then it reads one command a line on standard
// input and answers each with one line on standard output:
//   begin  ->  "granted", or "refused<TAB>" and the reason given
//   end    ->  "ended"
//   spin   ->  "spun", after 300 ms of processor time without a blocking call, past the
//              150 ms that RealtimeScheduling lets a real-time thread run so
// and it ends at the end of its input. The test reads the thread's scheduling from outside,
// by the process id, between the commands.

#include "tests/support/realtimetesting.h"
#include "timing/realtimescheduling.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

bool becomeAnOrdinaryUser()
{
    const rlimit noRealtimePriority{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &noRealtimePriority) != 0)
        return false;
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(NoGroup) == 0 && setuid(Nobody) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!becomeAnOrdinaryUser()) {
        std::perror("schedulingclient: cannot become an ordinary user");
        return 2;
    }
    QCoreApplication application(argc, argv);
    dio::timing::RealtimeScheduling scheduling;
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command == "begin") {
            if (scheduling.begin())
                std::cout << "granted" << std::endl;
            else
                std::cout << "refused\t" << scheduling.refusal().toStdString() << std::endl;
        } else if (command == "end") {
            scheduling.end();
            std::cout << "ended" << std::endl;
        } else if (command == "spin") {
            runWithoutBlocking();
            std::cout << "spun" << std::endl;
        } else {
            std::cerr << "schedulingclient: unknown command " << command << std::endl;
            return 2;
        }
    }
    return 0;
}
