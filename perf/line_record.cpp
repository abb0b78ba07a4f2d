// The cost of recording the lines (--vcd, "Record lines..."): a device call on the simulated
// card that changes a line, made through the control, without a record and with one being
// written to a file (goal: at most 1 us more per call). Every call changes PA0, so each one
// adds a change to the record; flushes come as the record fills, as in the program.

#include "perf/benchmarkrun.h"
#include "devices/kivocx.h"
#include "cards/sim/simcard.h"
#include "cards/vcdwriter.h"

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void writePort(benchmark::State &state)
{
    const bool recording = state.range(0) != 0;
    dio::sim::SimCard card;
    std::unique_ptr<dio::VcdWriter> writer;
    if (recording) {
        std::string error;
        writer = dio::VcdWriter::create(QDir::temp().filePath(QStringLiteral("line_record.vcd")).toStdString(),
                                        card.lineObservers(), [&card] { return card.now(); },
                                        [](const std::string &) {}, error);
        if (!writer) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    QWidget window;
    TKivOcx control(&window);
    control.useCard(&card);
    if (!control.OpenDevice())
        state.SkipWithError("OpenDevice failed");
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(control.WriteDigitalPort(0, Smallint(i++ & 1)));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("SimCard/WriteDigitalPort/recording", writePort)->ArgName("on")->Arg(0)->Arg(1);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}
