// A seeded monkey on the whole program: the real launcher, the seven panels and the bench on
// the simulated card, fed random clicks, mnemonics, Esc, Tab, close requests, typing and
// garbage in edit fields, with what must hold on every path checked after every event:
//   - at most one panel shows;
//   - no timer of a hidden panel runs, and a hidden panel makes no call on the card;
//   - a relay or mixed panel that has closed made its last calls writing 0 to ports 0-5;
//   - the launcher is enabled exactly when neither modeless panel (LCD, keypad) shows.
//
// The suite runs a few fixed seeds. A soak takes its seed and number of events from the
// environment:  ZOBLET_MONKEY_SEED=7 ZOBLET_MONKEY_EVENTS=20000 tst_monkey
// and gets QtTest's time limit in proportion to its events.

#include "bench/benchwindow.h"
#include "bench/linerecorder.h"
#include "devices/kivocx.h"
#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "app/main8255.h"
#include "tests/support/memorytrace.h"
#include "panels/io/pho8SSR8.h"
#include "panels/io/photo16.h"
#include "panels/io/photo8relay8.h"
#include "panels/io/relay16.h"
#include "cards/sim/simcard.h"
#include "panels/peripheral/stepper.h"
#include "cards/trace.h"
#include "app/windows.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <random>

namespace {

// The calls of every window, parsed from the program's own trace.
class CallLog {
public:
    dio::Trace *trace() { return &m_memory.trace(); }

    // Takes in the lines written since the last look.
    void update()
    {
        for (const QString &line : m_memory.calls())
            m_calls[line.section(QLatin1Char(','), 0, 0)] << line.section(QLatin1Char(','), 1);
        m_memory.clear();
    }

    const QStringList &of(const QString &window) { return m_calls[window]; }

private:
    MemoryTrace m_memory;
    std::map<QString, QStringList> m_calls;
};

// The program as main() builds it on the simulated card, with the launcher's confirmation
// answered by the monkey and its modal showing made without a nested event loop, so that the
// monkey's own loop goes on while a panel shows. The stepper's wait does not sleep.
struct Program {
    explicit Program(std::function<bool()> answer)
    {
        for (QWidget *window : windows.inCreationOrder())
            handCardToControls(*window, &card, log.trace());
        windows.frmMain->setConfirmation([answer](const QString &) { return answer(); });
        windows.frmMain->setModalShow([](QDialog *panel) {
            panel->setWindowModality(Qt::WindowModal);
            panel->show();
        });
        windows.frmStepper->setStepPace({[](int) {}, [] {}});
        bench.recorder->setFileChooser([](QWidget *) { return QString(); }); // the dialog cancelled
        bench.followPanels(windows.inCreationOrder());
        windows.frmMain->show();
        bench.show();
    }

    QList<QWidget *> panels() const { return windows.inCreationOrder().mid(1); }

    CallLog log;
    dio::sim::SimCard card;
    Windows windows;
    BenchWindow bench{card};
};

bool isPanelWritingZerosOnClose(const QString &name)
{
    return name == QLatin1String("frm16Relay") || name == QLatin1String("frm8SSR8pho")
           || name == QLatin1String("frm8Relay8Photo");
}

bool isEditField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget)
           || qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QAbstractSpinBox *>(widget)
           || qobject_cast<const QComboBox *>(widget);
}

// A widget's name in the event list: its object name, or its class for a part that has none.
QString nameOf(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

QChar mnemonicOf(const QString &text)
{
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text[at + 1].toUpper() : QChar();
}

class Monkey {
public:
    Monkey(Program &program, unsigned seed) : m_program(program), m_random(seed) {}

    bool answer() { return chance(3, 4); }

    // Fires `count` events; false with m_failure set at the first broken rule.
    bool run(int count)
    {
        for (m_event = 0; m_event < count; ++m_event) {
            fireOne();
            settle();
            if (!checkRules())
                return false;
        }
        return true;
    }

    QString failure() const { return m_failure; }
    QString recentEvents() const { return QStringList(m_recent.begin(), m_recent.end()).join(QLatin1Char('\n')); }

private:
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(m_random); }
    bool chance(int times, int outOf) { return below(outOf) < times; }
    template<typename T> T pick(const QList<T> &list) { return list[below(int(list.size()))]; }

    void note(const QString &event)
    {
        m_recent.push_back(QStringLiteral("#%1 %2").arg(m_event).arg(event));
        if (m_recent.size() > 25)
            m_recent.pop_front();
    }

    // Events come close together or after a pause long enough for anything Qt defers.
    void settle()
    {
        static const QList<int> pauses{0, 0, 0, 0, 2, 5, 20, 120};
        const int pause = pick(pauses);
        if (pause == 0)
            QCoreApplication::processEvents();
        else
            QTest::qWait(pause);
    }

    void fireOne()
    {
        switch (below(100) / 10) {
        case 0:
            openPanel();
            break;
        case 1:
        case 2:
        case 3:
            clickSomething();
            break;
        case 4:
        case 5:
            pressMnemonic();
            break;
        case 6:
            pressKey();
            break;
        case 7:
            requestClose();
            break;
        default:
            typeText();
            break;
        }
    }

    QWidget *launcher() const { return m_program.windows.frmMain.get(); }

    QList<QWidget *> shownWindows() const
    {
        QList<QWidget *> windows = m_program.windows.inCreationOrder();
        windows << &m_program.bench;
        QList<QWidget *> shown;
        for (QWidget *window : windows) {
            if (window->isVisible())
                shown << window;
        }
        return shown;
    }

    // Where the keyboard goes: the focused widget of the active window, else the window. With
    // no active window, a user would first click one: the shown panel, else the launcher.
    QWidget *keyboardTarget()
    {
        if (!QApplication::activeWindow()) {
            QWidget *window = launcher();
            for (QWidget *panel : m_program.panels())
                window = panel->isVisible() ? panel : window;
            window->activateWindow();
        }
        if (QWidget *focus = QApplication::focusWidget())
            return focus;
        return QApplication::activeWindow();
    }

    // A left click at a point of a window, through the window system, so that modality and
    // a disabled launcher act as they do for a user.
    void clickAt(QWidget *window, QPoint point, const QString &what)
    {
        note(QStringLiteral("click %1 in %2").arg(what, nameOf(window)));
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, point);
    }

    void openPanel()
    {
        static const QStringList pictures{"Image1", "Image3", "Image4", "Image5", "Image6", "Image7", "Image8"};
        auto *picture = launcher()->findChild<QWidget *>(pick(pictures));
        clickAt(launcher(), picture->geometry().center(), picture->objectName());
    }

    // Any visible control of any shown window but the launcher's quit button (ending the
    // program ends the run); the click lands on whatever lies on top there.
    void clickSomething()
    {
        QWidget *window = pick(shownWindows());
        QList<QWidget *> targets;
        for (QWidget *widget : window->findChildren<QWidget *>()) {
            if (widget->window() == window && widget->isVisible() && widget != m_program.windows.frmMain->btnQuit)
                targets << widget;
        }
        if (targets.isEmpty())
            return;
        QWidget *target = pick(targets);
        const QPoint point = target->mapTo(window, target->rect().center());
        if (!window->rect().contains(point) || window->childAt(point) == m_program.windows.frmMain->btnQuit)
            return;
        clickAt(window, point, nameOf(target));
    }

    // Mostly the mnemonic of a button of the window that has the keyboard, sometimes any
    // letter; never the launcher's Alt+C, which would end the program.
    void pressMnemonic()
    {
        QWidget *target = keyboardTarget();
        if (!target)
            return;
        QList<QChar> letters;
        for (auto *button : target->window()->findChildren<QAbstractButton *>()) {
            if (button->isVisible() && !mnemonicOf(button->text()).isNull())
                letters << mnemonicOf(button->text());
        }
        const QChar letter = letters.isEmpty() || chance(1, 5) ? QChar(u'A' + below(26)) : pick(letters);
        if (target->window() == launcher() && letter == u'C')
            return;
        note(QStringLiteral("Alt+%1 to %2").arg(letter).arg(nameOf(target)));
        QTest::keyClick(target, Qt::Key(Qt::Key_A + (letter.unicode() - u'A')), Qt::AltModifier);
    }

    void pressKey()
    {
        static const QList<std::pair<Qt::Key, const char *>> keys{
            {Qt::Key_Escape, "Esc"}, {Qt::Key_Escape, "Esc"}, {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backtab, "Shift+Tab"}, {Qt::Key_Space, "Space"}, {Qt::Key_Return, "Enter"},
            {Qt::Key_Down, "Down"}, {Qt::Key_Up, "Up"}, {Qt::Key_Delete, "Delete"},
            {Qt::Key_Backspace, "Backspace"},
        };
        QWidget *target = keyboardTarget();
        if (!target)
            return;
        const auto [key, name] = pick(keys);
        if (target->window() == launcher() && key == Qt::Key_Space && target == m_program.windows.frmMain->btnQuit)
            return;
        note(QStringLiteral("%1 to %2").arg(QLatin1String(name), nameOf(target)));
        QTest::keyClick(target, key);
    }

    // The close box of a shown panel, as the window system sends it.
    void requestClose()
    {
        QList<QWidget *> shown;
        for (QWidget *panel : m_program.panels()) {
            if (panel->isVisible())
                shown << panel;
        }
        if (shown.isEmpty())
            return;
        QWidget *panel = pick(shown);
        note(QStringLiteral("close request to %1").arg(panel->objectName()));
        QCloseEvent close;
        QCoreApplication::sendEvent(panel->windowHandle(), &close);
    }

    // Text into an edit field of the shown windows: mostly what belongs there, sometimes
    // garbage (letters in a number, control characters, characters beyond Latin-1).
    void typeText()
    {
        QList<QWidget *> fields;
        for (QWidget *window : shownWindows()) {
            for (QWidget *widget : window->findChildren<QWidget *>()) {
                if (widget->window() == window && widget->isVisible() && isEditField(widget))
                    fields << widget;
            }
        }
        if (fields.isEmpty())
            return;
        QWidget *field = pick(fields);
        static const QStringList texts{"Port A", "Port B", "port a", "", "7", "99", "0", "-3",
                                       "1000000", "Hello", "x\ty", "\u00e9\u00df", "\u20ac\U0001F600",
                                       "A\nB", "  ", "12ab"};
        const QString text = pick(texts);
        clickAt(field->window(), field->mapTo(field->window(), field->rect().center()), nameOf(field));
        QWidget *focus = QApplication::focusWidget();
        if (!focus || focus->window() != field->window())
            return;
        note(QStringLiteral("type '%1' into %2").arg(text, nameOf(focus)));
        for (char32_t character : text.toUcs4())
            typeCharacter(focus, character);
    }

    // One key of a keyboard that has the character, as the window system delivers it.
    static void typeCharacter(QWidget *target, char32_t character)
    {
        const QString text = QString::fromUcs4(&character, 1);
        Qt::Key key = Qt::Key_unknown;
        if (character == U'\n')
            key = Qt::Key_Return;
        else if (character == U'\t')
            key = Qt::Key_Tab;
        else if (character > U' ' && character < 0x7F)
            key = Qt::Key(QChar(char16_t(character)).toUpper().unicode());
        else if (character == U' ')
            key = Qt::Key_Space;
        QTest::sendKeyEvent(QTest::Click, target, key, text, Qt::NoModifier);
    }

    bool fail(const QString &rule)
    {
        m_failure = QStringLiteral("after event #%1: %2").arg(m_event).arg(rule);
        return false;
    }

    bool checkRules()
    {
        m_program.log.update();
        int shown = 0;
        for (QWidget *panel : m_program.panels()) {
            const QString name = panel->objectName();
            const QStringList &calls = m_program.log.of(name);
            if (panel->isVisible()) {
                ++shown;
                m_callsWhenHidden.erase(name);
                continue;
            }
            for (QTimer *timer : panel->findChildren<QTimer *>()) {
                if (timer->isActive())
                    return fail(QStringLiteral("%1 is hidden but its %2 runs").arg(name, timer->objectName()));
            }
            const auto [known, inserted] = m_callsWhenHidden.try_emplace(name, calls.size());
            if (!inserted && known->second != calls.size())
                return fail(QStringLiteral("%1 is hidden but called %2").arg(name, calls.last()));
            if (isPanelWritingZerosOnClose(name) && !calls.isEmpty() && !endsWithZerosToEveryPort(calls))
                return fail(QStringLiteral("%1 closed with %2 as its last call").arg(name, calls.last()));
        }
        if (shown > 1)
            return fail(QStringLiteral("%1 panels show at once").arg(shown));
        const bool modelessShown = m_program.windows.frmLCD->isVisible() || m_program.windows.frmKeyboard->isVisible();
        if (launcher()->isEnabled() == modelessShown)
            return fail(QStringLiteral("the launcher is %1 while the LCD or keypad panel %2")
                            .arg(launcher()->isEnabled() ? "enabled" : "disabled", modelessShown ? "shows" : "is hidden"));
        return true;
    }

    static bool endsWithZerosToEveryPort(const QStringList &calls)
    {
        if (calls.size() < dio::PortCount)
            return false;
        for (int port = 0; port < dio::PortCount; ++port) {
            const QString call = calls[calls.size() - dio::PortCount + port];
            if (!call.startsWith(QStringLiteral("WriteDigitalPort,%1,0,").arg(port)))
                return false;
        }
        return true;
    }

    Program &m_program;
    std::mt19937 m_random;
    int m_event = 0;
    QString m_failure;
    std::deque<QString> m_recent;
    std::map<QString, qsizetype> m_callsWhenHidden;
};

struct Soak {
    unsigned seed;
    int events;
};

// The soak that the environment asks for, if any.
std::optional<Soak> soakAskedFor()
{
    const QByteArray seed = qgetenv("ZOBLET_MONKEY_SEED");
    if (seed.isEmpty())
        return std::nullopt;
    const int events = qEnvironmentVariableIntValue("ZOBLET_MONKEY_EVENTS");
    return Soak{seed.toUInt(), events > 0 ? events : 10000};
}

// Far more than an event takes (its pause is at most 120 ms), so that only a hang runs out of it.
constexpr qint64 MillisecondsPerSoakEvent = 250;
constexpr qint64 QtTestFunctionTimeout = 300'000;

} // namespace

class TestMonkey : public QObject {
    Q_OBJECT

public:
    static void initMain();

private slots:
    void initTestCase();
    void keepsEveryRule_data();
    void keepsEveryRule();
};

// The offscreen platform says at each popup that it cannot raise a window or grab the
// keyboard; those lines would bury the test's own.
void TestMonkey::initTestCase()
{
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
            if (!message.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, message);
        });
}

// QtTest ends a test function that outlasts its timeout, 300 s unless QTEST_FUNCTION_TIMEOUT
// says otherwise; a soak of many events gets time in proportion to them. Before QtTest starts,
// which reads the timeout once.
void TestMonkey::initMain()
{
    const std::optional<Soak> soak = soakAskedFor();
    if (!soak || qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        return;
    const qint64 timeout = std::max(QtTestFunctionTimeout, soak->events * MillisecondsPerSoakEvent);
    qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(timeout));
}

void TestMonkey::keepsEveryRule_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("events");

    if (const std::optional<Soak> soak = soakAskedFor()) {
        QTest::newRow("soak") << soak->seed << soak->events;
        return;
    }
    for (unsigned seed : {1u, 2u, 3u})
        QTest::addRow("seed %u", seed) << seed << 400;
}

void TestMonkey::keepsEveryRule()
{
    QFETCH(unsigned, seed);
    QFETCH(int, events);

    std::unique_ptr<Monkey> monkey;
    Program program([&monkey] { return monkey->answer(); });
    monkey = std::make_unique<Monkey>(program, seed);
    QVERIFY(QTest::qWaitForWindowExposed(program.windows.frmMain.get()));

    const bool kept = monkey->run(events);
    if (!kept)
        qInfo().noquote() << "The events before it:\n" + monkey->recentEvents();
    QVERIFY2(kept, qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(monkey->failure())));
}

QTEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
