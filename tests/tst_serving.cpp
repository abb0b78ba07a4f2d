// The windows' served card: clients reach it from the windows' own event loop; a panel's Initialize
// locks it for them until no panel shows, and fails while a client holds the lock.

#include "app/session/openwatchingcard.h"
#include "app/session/serving.h"
#include "cards/safecard.h"
#include "cards/served/address.h"
#include "cards/served/servedcard.h"
#include "cards/sim/simcard.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <future>
#include <memory>

namespace {

class ServingTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aPanelsInitializeLocksTheCardUntilNoPanelShows();
    void aClientsLockKeepsThePanelsOut();

private:
    // What `call` returns, made on the client's own thread while the windows' event loop serves it.
    template <typename Call>
    auto fromClient(Call call)
    {
        std::future<decltype(call())> result = std::async(std::launch::async, call);
        while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return result.get();
    }

    std::unique_ptr<dio::served::ServedCard> connectClient()
    {
        return fromClient([] {
            std::string why;
            auto client = dio::served::ServedCard::connect(dio::served::socketPath(), why);
            if (!client)
                qWarning("%s", why.c_str());
            return client;
        });
    }

    std::optional<QTemporaryDir> m_runtime;
    std::unique_ptr<dio::sim::SimCard> m_card;
    std::unique_ptr<dio::SafeCard> m_safe;
    std::unique_ptr<Serving> m_serving;
    std::unique_ptr<OpenWatchingCard> m_panelsCard;
    std::unique_ptr<QWidget> m_panel;
};

void ServingTest::init()
{
    m_runtime.emplace();
    qputenv("XDG_RUNTIME_DIR", m_runtime->path().toLocal8Bit());
    qunsetenv("ZOBLET_DIO_SOCKET");
    m_card = std::make_unique<dio::sim::SimCard>();
    m_safe = std::make_unique<dio::SafeCard>(*m_card);
    m_serving = Serving::start(*m_safe, nullptr);
    QVERIFY(m_serving);
    m_panelsCard = std::make_unique<OpenWatchingCard>(*m_safe, nullptr, [this] { return m_serving->lockForPanels(); });
    m_panel = std::make_unique<QWidget>();
    m_serving->releaseWhenHidden({m_panel.get()});
}

void ServingTest::cleanup()
{
    m_panel.reset();
    m_panelsCard.reset();
    m_serving.reset();
    m_safe.reset();
    m_card.reset();
}

void ServingTest::aPanelsInitializeLocksTheCardUntilNoPanelShows()
{
    auto client = connectClient();
    QVERIFY(client);
    QVERIFY(fromClient([&] { return client->open(); }));

    m_panel->show();
    QVERIFY(m_panelsCard->open());
    QVERIFY(m_panelsCard->writePort(0, 0x0f));
    QVERIFY(!fromClient([&] { return client->writePort(0, 0xf0); }));
    QCOMPARE(client->lastError(), EACCES);
    int value = 0;
    QVERIFY(fromClient([&] { return client->readPort(0, value); }));
    QCOMPARE(value, 0x0f);

    m_panel->hide();
    QVERIFY(fromClient([&] { return client->writePort(0, 0xf0); }));
    QVERIFY(m_card->readPort(0, value));
    QCOMPARE(value, 0xf0);
}

void ServingTest::aClientsLockKeepsThePanelsOut()
{
    auto client = connectClient();
    QVERIFY(client);
    QVERIFY(fromClient([&] { return client->lock(0); }));
    m_panel->show();
    QVERIFY(!m_panelsCard->open());

    QVERIFY(fromClient([&] { return client->unlock(0); }));
    QVERIFY(m_panelsCard->open());
    QVERIFY(!fromClient([&] { return client->lock(0); }));
    QCOMPARE(client->lastError(), EBUSY);

    // A client that ends with the lock lets it go.
    m_panel->hide();
    QVERIFY(fromClient([&] { return client->lock(1); }));
    client.reset();
    QTRY_VERIFY(m_panelsCard->open());
}

} // namespace

QTEST_MAIN(ServingTest)
#include "tst_serving.moc"
