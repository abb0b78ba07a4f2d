#include "app/benchchoices.h"

#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "bench/linerecorder.h"
#include "app/rememberedchoices.h"
#include "cards/sim/simcard.h"


void keepBenchChoices(BenchWindow &bench, RememberedChoices &choices)
{
    for (int connector = 0; connector < dio::sim::SimCard::ConnectorCount; ++connector) {
        const int kind = boardKindTitled(choices.board(connector));
        if (kind >= 0 && bench.pluggedKind(connector) != kind)
            bench.plug(connector, kind);
    }
    bench.recorder->setFolder(choices.recordFolder());
    QObject::connect(&bench, &BenchWindow::plugged, &bench, [&bench, &choices] {
        for (int connector = 0; connector < dio::sim::SimCard::ConnectorCount; ++connector) {
            const int kind = bench.pluggedKind(connector);
            choices.setBoard(connector, kind < 0 ? QString() : boardKinds()[kind].title);
        }
    });
    QObject::connect(bench.recorder, &LineRecorder::folderChanged, &bench,
                     [&choices](const QString &folder) { choices.setRecordFolder(folder); });
}
