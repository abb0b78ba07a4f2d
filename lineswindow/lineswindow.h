#pragma once

// LinesWindow: every line of the card, real or simulated. For each connector, ports A, B and C
// with each line's level and direction, the user's name for it, and each port's value in hex; a
// direction per group of the 8255 (port A, port B, PC0-PC3, PC4-PC7), a toggle per output line, a
// port's value typed in hex, and "All low" per port. All it does to the card goes through
// CardLines, which keeps the chip's rules and remembers what the window drove. What it shows and
// what it decides by is what it last read from the card, never what a control shows.
//
// While shown and not minimised it reads each chip's 24 lines in one call, 20 times a second;
// hidden or minimised it makes no wake-ups. The directions are read when it shows, after each
// change it makes, when a panel shows or hides, and as soon as the card's lines tell of a change
// of direction, whoever made it: a panel's Initialize, the bench's loopback check.
//
// Sharing the card: while a panel is shown the window only watches; it drives only while none
// is. A panel's Initialize, which sets every line, takes the lines over: what the window drove
// is the panel's from then on, so that closing the window never undoes the panel's Initialize.
// A panel that shows and closes without it leaves the window what it drove.
//
// Safety: on a real card the first action that would drive a line asks once. Closing the window
// writes 0 to the lines it drove and makes the groups it made outputs inputs again.
//
// On a screen too small for it, the connectors scroll between the mode line above and the
// legend, the message and Close below.

#include "cards/lines/cardlines.h"
#include "cards/linelabels.h"
#include "cards/lineobserver.h"
#include "lineswindow/messagelabel.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class LineButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

class LinesWindow : public QWidget, private dio::LineObserver {
    Q_OBJECT

public:
    // Asks the operator a yes/no question; true for yes.
    using Confirmation = std::function<bool(const QString &question)>;
    // Whether one of the board panels is shown now.
    using PanelShown = std::function<bool()>;
    // The lines of a connector (0 or 1) that its chip and a board both drive.
    using Contention = std::function<std::uint32_t(int device)>;

    static constexpr int RefreshInterval = 50; // ms: 20 refreshes a second

    // Drives `card`, and learns from `observers` (the card's own) of every change of direction.
    LinesWindow(dio::Card &card, dio::LineObservers &observers, QWidget *parent = nullptr);
    ~LinesWindow() override;

    // On a real card: the first action that would drive a line asks `confirm` whether to drive
    // the lines of `device`; a no drives nothing, and the next action asks again.
    void askBeforeDriving(const QString &device, Confirmation confirm);
    void setPanelShown(PanelShown panelShown);
    void setContention(Contention contention);

    // The user's own names for lines (a names file), shown under their lamps and told by them.
    void setLabels(const dio::LineLabels &labels);
    // The lines that the names file makes active-low, by chip: their lamps, levels and port
    // values show them inverted (lit while the line is low), a value typed is written so, and
    // All low leaves them dark.
    void setActiveLow(const dio::ActiveLowLines &lines);

    // A panel's Initialize opened the card, setting every line: what the window drove is the
    // panel's from then on, and closing the window undoes none of it.
    void panelOpenedCard();

    // A line about the card from elsewhere (why it did not open), shown in the window.
    void showCardReport(const QString &line);

    // One refresh: each chip's lines in one read.
    void refresh();
    // Leaves the card as the window found it: 0 on the lines it drove, inputs where it made
    // outputs. Closing the window does it.
    void release();

    // True while a panel is shown and the window only watches.
    bool watching() const { return m_watching; }
    bool refreshing() const { return m_refresh.isActive(); }

    QLabel *lblMode;
    MessageLabel *lblMessage;
    QPushButton *btnClose;
    LineButton *lineButton(int channel) const { return lineUi(channel).button; }
    QLabel *directionLabel(int channel) const { return lineUi(channel).direction; }
    QLabel *nameLabel(int channel) const { return lineUi(channel).name; }
    QComboBox *directionBox(dio::lines::Group group) const { return m_connectors[group.device].directions[group.which]; }
    QLineEdit *valueField(int port) const { return portUi(port).value; }
    QPushButton *allLowButton(int port) const { return portUi(port).allLow; }

signals:
    // After the window closed and released the lines.
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct LineUi {
        LineButton *button = nullptr;
        QLabel *direction = nullptr;
        QLabel *name = nullptr;
    };
    struct PortUi {
        QLineEdit *value = nullptr;
        QPushButton *allLow = nullptr;
    };
    struct ConnectorUi {
        class QGroupBox *box = nullptr;
        QString title;
        std::array<LineUi, dio::LinesPerChip> lines{};
        std::array<PortUi, dio::PortsPerChip> ports{};
        std::array<QComboBox *, dio::GroupsPerChip> directions{};
    };

    const LineUi &lineUi(int channel) const
    {
        return m_connectors[dio::chipOfChannel(channel)].lines[dio::lineInChip(channel)];
    }
    const PortUi &portUi(int port) const { return m_connectors[dio::chipOfPort(port)].ports[dio::portInChip(port)]; }

    void linesChanged(int connector, dio::ConnectorLines lines, dio::Nanoseconds now) override;

    QWidget *makeConnectorBox(int device);
    void addPortRow(class QGridLayout *grid, int device, int portOfChip, int row);
    QComboBox *makeDirectionBox(dio::lines::Group group);

    // Its whole size where the screen has room for it, and else the screen's, scrolling.
    void fitToScreen();
    void makeRoomForTexts();
    void keepOnScreen();
    // The timer runs while the window is shown and not minimised.
    void followVisibility();
    void tick();
    // True once the card is open; otherwise says why not.
    bool openCard();
    void readDirections();
    // A chip's directions changed, whoever changed them: read while the window is seen, else at
    // its showing.
    void directionsChanged();
    void followPanels();
    void showLines();
    void showPortValue(int device, int portOfChip);
    void showLineState(int device, int line);
    void describeLine(int device, int line);
    void showName(int channel);
    // A chip's levels as shown: the active-low lines inverted.
    std::uint32_t shownLevels(int device) const { return m_chips[device].levels ^ m_activeLow[device]; }
    // The active-low lines of a span, as bits of its value.
    unsigned activeLowBits(dio::lines::LineSpan span) const
    {
        return (m_activeLow[span.device] >> span.first) & span.maxValue();
    }

    // The operator's actions.
    void toggleLine(int channel);
    void changeDirection(dio::lines::Group group, int index);
    void writeTypedValue(int port);
    void setAllLow(int port);
    // Asks first when it must; false when the operator said no or the window only watches.
    bool mayDrive();
    void tell(const dio::lines::Outcome &outcome);
    void say(const QString &message, bool problem = false);

    dio::Card &m_card;
    dio::LineObservers &m_observers;
    // The directions the card last told of, by connector: the observers may be told from the
    // thread that ends the program, so only this is touched there.
    std::array<std::atomic<std::uint32_t>, dio::DeviceCount> m_toldOutputs{};
    std::unique_ptr<dio::lines::CardLines> m_lines;
    std::array<dio::lines::ChipLines, dio::DeviceCount> m_chips{};
    std::array<std::uint32_t, dio::DeviceCount> m_contended{};
    std::array<bool, dio::DeviceCount> m_readable{};
    std::array<ConnectorUi, dio::DeviceCount> m_connectors{};
    QScrollArea *m_scroller;
    QLabel *m_legend;
    QTimer m_refresh;
    bool m_opened = false;
    QString m_cardReport; // the card's last word on why it did not open
    bool m_watching = false;
    QString m_device; // empty: drives without asking
    Confirmation m_confirm;
    bool m_confirmed = false;
    PanelShown m_panelShown;
    Contention m_contention;
    dio::LineLabels m_labels;
    dio::ActiveLowLines m_activeLow{};
};
