// The cost of the digital I/O control: each call made through TKivOcx against the same call
// made on the card itself (goal: at most 1.2 times), on the simulated card and on ComediCard;
// and through the SafeCard that the program puts between its controls and its card, for the
// share of the lock and the note of the ports driven.
// ComediCard runs over a stand-in for comedilib that answers at once from a register file, so
// that the control's share shows at its largest; through the real driver every call also pays
// for a system call.

#include "perf/benchmarkrun.h"
#include "cards/comedi/comedicard.h"
#include "devices/kivocx.h"
#include "cards/safecard.h"
#include "cards/sim/simcard.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>

namespace {

using dio::comedi::ComediCalls;

// Two 24-line chips as plain registers: what a call on comedilib costs without the driver.
class ImmediateComedi final : public ComediCalls {
public:
    bool open(const std::string &) override { return true; }
    void close() override {}
    int findDioSubdevice(unsigned start) override { return start < 2 ? int(start) : -1; }
    int channelCount(unsigned) override { return 24; }
    int lock(unsigned) override { return 0; }
    int dioConfig(unsigned, unsigned, Direction) override { return 0; }
    int dioGetConfig(unsigned, unsigned, Direction &direction) override
    {
        direction = Direction::Output;
        return 0;
    }

    int dioBitfield2(unsigned subdevice, std::uint32_t writeMask, std::uint32_t &bits,
                     unsigned baseChannel) override
    {
        std::uint32_t &lines = m_lines[subdevice];
        lines = (lines & ~(writeMask << baseChannel)) | ((bits & writeMask) << baseChannel);
        bits = lines >> baseChannel;
        return 0;
    }

    int dioWrite(unsigned subdevice, unsigned channel, unsigned bit) override
    {
        std::uint32_t value = bit;
        return dioBitfield2(subdevice, 1, value, channel) + 1;
    }

    int dioRead(unsigned subdevice, unsigned channel, unsigned &bit) override
    {
        bit = (m_lines[subdevice] >> channel) & 1;
        return 1;
    }

    std::string lastError() override { return {}; }

private:
    std::array<std::uint32_t, 2> m_lines{};
};

std::unique_ptr<dio::Card> makeCard(bool comedi)
{
    if (!comedi)
        return std::make_unique<dio::sim::SimCard>();
    return std::make_unique<dio::comedi::ComediCard>("/dev/comedi0", std::make_unique<ImmediateComedi>(),
                                                     [](const std::string &) {});
}

// One operation, as a panel makes it through its control and as the control makes it on the card.
struct Operation {
    const char *name;
    std::function<bool(TKivOcx &, int i)> throughControl;
    std::function<bool(dio::Card &, int i)> onCard;
};

const Operation Operations[] = {
    {"WriteDigitalChannel",
     [](TKivOcx &control, int i) { return control.WriteDigitalChannel(i % 16, (i & 16) ? WordTrue : WordFalse); },
     [](dio::Card &card, int i) { return card.writeChannel(i % 16, (i & 16) != 0); }},
    {"ReadDigitalChannel",
     [](TKivOcx &control, int i) {
         WordBool on = 0;
         return control.ReadDigitalChannel(24 + i % 16, on);
     },
     [](dio::Card &card, int i) {
         bool on = false;
         return card.readChannel(24 + i % 16, on);
     }},
    {"WriteDigitalPort",
     [](TKivOcx &control, int i) { return control.WriteDigitalPort(0, Smallint(i & 0xFF)); },
     [](dio::Card &card, int i) { return card.writePort(0, i & 0xFF); }},
    {"ReadDigitalPort",
     [](TKivOcx &control, int) {
         Smallint value = 0;
         return control.ReadDigitalPort(0, value);
     },
     [](dio::Card &card, int) {
         int value = 0;
         return card.readPort(0, value);
     }},
};

void throughControl(benchmark::State &state, const Operation &operation, bool comedi, bool safe)
{
    const std::unique_ptr<dio::Card> card = makeCard(comedi);
    dio::SafeCard safeCard(*card);
    QWidget window;
    TKivOcx control(&window);
    control.useCard(safe ? &safeCard : card.get());
    if (!control.OpenDevice())
        state.SkipWithError("OpenDevice failed");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(operation.throughControl(control, i++));
}

void onCard(benchmark::State &state, const Operation &operation, bool comedi)
{
    const std::unique_ptr<dio::Card> card = makeCard(comedi);
    if (!card->open())
        state.SkipWithError("open failed");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(operation.onCard(*card, i++));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    for (const bool comedi : {false, true}) {
        const std::string cardName = comedi ? "ComediCard" : "SimCard";
        for (const Operation &operation : Operations) {
            const std::string name = cardName + "/" + operation.name;
            benchmark::RegisterBenchmark((name + "/card").c_str(), onCard, operation, comedi);
            benchmark::RegisterBenchmark((name + "/TKivOcx").c_str(), throughControl, operation, comedi, false);
            benchmark::RegisterBenchmark((name + "/TKivOcx+SafeCard").c_str(), throughControl, operation, comedi,
                                         true);
        }
    }
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}
