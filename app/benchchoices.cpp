#include "benchchoices.h"

#include "benchwindow.h"
#include "boardview.h"
#include "linerecorder.h"
#include "rememberedchoices.h"
#include "simcard.h"

#include <algorithm>

namespace {

// The index in the bench's board list of the board of that title; -1 for none.
int kindTitled(const QString &title)
{
    const std::vector<BoardKind> &kinds = boardKinds();
    const auto kind = std::find_if(kinds.begin(), kinds.end(), [&title](const BoardKind &board) { return board.title == title; });
    return kind == kinds.end() ? -1 : int(kind - kinds.begin());
}

} // namespace

void keepBenchChoices(BenchWindow &bench, RememberedChoices &choices)
{
    for (int connector = 0; connector < dio::sim::SimCard::ConnectorCount; ++connector) {
        const int kind = kindTitled(choices.board(connector));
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
