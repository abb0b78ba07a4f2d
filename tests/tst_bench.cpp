// The bench: which boards a panel's showing plugs in, and the user's own choice of board.

#include "benchwindow.h"
#include "boardview.h"
#include "relayboard.h"
#include "simcard.h"

#include <QComboBox>
#include <QtTest>

class TestBench : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showingARelayPanelPlugsRelayBoardsIntoBothConnectors();
    void aBoardAlreadyInPlaceKeepsItsState();
    void otherWindowsPlugNothing();
    void userChoosesTheBoard();

private:
    std::unique_ptr<dio::sim::SimCard> m_card;
    std::unique_ptr<BenchWindow> m_bench;
};

void TestBench::init()
{
    m_card = std::make_unique<dio::sim::SimCard>();
    m_bench = std::make_unique<BenchWindow>(*m_card);
}

void TestBench::cleanup()
{
    m_bench.reset();
    m_card.reset();
}

void TestBench::showingARelayPanelPlugsRelayBoardsIntoBothConnectors()
{
    QWidget panel;
    panel.setObjectName(QStringLiteral("frm16Relay"));
    m_bench->followPanels({&panel});
    QVERIFY(!m_card->board(0));
    panel.show();
    for (int connector = 0; connector < 2; ++connector) {
        QVERIFY(dynamic_cast<dio::sim::RelayBoard16 *>(m_card->board(connector)));
        QVERIFY(m_bench->view(connector));
        QCOMPARE(boardKinds()[m_bench->pluggedKind(connector)].title.toStdString(), m_card->board(connector)->name());
    }
}

void TestBench::aBoardAlreadyInPlaceKeepsItsState()
{
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    dio::sim::Board *first = m_card->board(0);
    m_card->open();
    m_card->writePort(0, 0x81);
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    QCOMPARE(m_card->board(0), first);
    QCOMPARE(static_cast<dio::sim::RelayBoard16 *>(first)->energised(), 0x81);
}

void TestBench::otherWindowsPlugNothing()
{
    m_bench->plugBoardsFor(QStringLiteral("frmMain"));
    QVERIFY(!m_card->board(0));
    QVERIFY(!m_card->board(1));
    QCOMPARE(m_bench->pluggedKind(0), -1);
}

void TestBench::userChoosesTheBoard()
{
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    auto *choice = m_bench->findChild<QComboBox *>(QStringLiteral("boardCN2"));
    QVERIFY(choice);
    emit choice->activated(0); // "(nothing plugged in)"
    QVERIFY(!m_card->board(1));
    QVERIFY(!m_bench->view(1));
    QVERIFY(m_card->board(0));
    QCOMPARE(m_card->lineLevels(1), 0u);
}

QTEST_MAIN(TestBench)
#include "tst_bench.moc"
