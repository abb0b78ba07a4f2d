#include "panels/peripheral/LCDKeyb.h"

#include "devices/growingtextbox.h"
#include "devices/kivocx.h"
#include "panels/standardicons.h"

#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include <array>

namespace {

constexpr int RowPort = 0;
constexpr int ColumnPort = 1;
constexpr Smallint RowMask = 0x1F;
constexpr int KeypadDevice = 0;
constexpr Smallint KeypadPortsWord = 0x99; // port A input, port B output, port C input, mode 0

// One crossing of the matrix. The shift key has no legend: it sets the shift state instead.
struct Crossing {
    Smallint column; // the value written to port 1
    Smallint row;    // the bit read on port 0
    const char *legend;
    const char *shiftedLegend; // nullptr: the same legend with shift
};

constexpr const char *ShiftKey = nullptr;

// Columns in the order a tick scans them.
constexpr std::array<Smallint, 5> ScanOrder{0x02, 0x01, 0x04, 0x08, 0x10};

// Within a column, the crossings in the order they are tested; the first set bit decides.
// Column 0x01, row 0x01 carries no key and is never tested.
constexpr std::array<Crossing, 24> KeyMap{{
    {0x02, 0x10, "1", nullptr},
    {0x02, 0x08, "2", nullptr},
    {0x02, 0x04, "3", nullptr},
    {0x02, 0x01, "ENTER", nullptr},
    {0x02, 0x02, ShiftKey, nullptr},
    {0x01, 0x08, "0", nullptr},
    {0x01, 0x04, "SP", nullptr},
    {0x01, 0x02, "BS", nullptr},
    {0x01, 0x10, ".", "/"},
    {0x04, 0x10, "4", nullptr},
    {0x04, 0x08, "5", nullptr},
    {0x04, 0x04, "6", nullptr},
    {0x04, 0x01, "[->", nullptr},
    {0x04, 0x02, "*", ":"},
    {0x08, 0x10, "7", nullptr},
    {0x08, 0x08, "8", nullptr},
    {0x08, 0x04, "9", nullptr},
    {0x08, 0x02, "ESC", nullptr},
    {0x08, 0x01, "[<-", nullptr},
    {0x10, 0x10, "F1", "MENU"},
    {0x10, 0x08, "F2", "START"},
    {0x10, 0x04, "F3", "STOP"},
    {0x10, 0x02, "F4", "TRM"},
    {0x10, 0x01, "F5", "RCV"},
}};

const Crossing *firstHeldKey(Smallint column, Smallint rows)
{
    for (const Crossing &crossing : KeyMap) {
        if (crossing.column == column && (rows & crossing.row) == crossing.row)
            return &crossing;
    }
    return nullptr;
}

} // namespace

TfrmKeyboard::TfrmKeyboard(QWidget *launcher)
    : PanelWindow(nullptr, QStringLiteral("frmKeyboard"), QStringLiteral("LCD Keyboard"),
                  {QPoint(208, 162), QSize(370, 195)}),
      m_launcher(launcher)
{
    mmoDisplay = new GrowingTextBox(this);
    mmoDisplay->setObjectName(QStringLiteral("mmoDisplay"));
    mmoDisplay->setGeometry(16, 16, 337, 97);
    mmoDisplay->setToolTip(QStringLiteral("Display"));
    mmoDisplay->setAccessibleName(QStringLiteral("Keys pressed"));
    mmoDisplay->setBackgroundRole(QPalette::ToolTipBase);
    QFont displayFont(QStringLiteral("Liberation Sans"));
    displayFont.setPixelSize(19);
    mmoDisplay->setFont(displayFont);
    mmoDisplay->setCursor(Qt::ForbiddenCursor);

    BitBtn1 = addButton(QStringLiteral("BitBtn1"), QStringLiteral("Initialize..."), {16, 152, 75, 25});
    BitBtn1->setToolTip(QStringLiteral("Initialize here"));

    BitBtn2 = addButton(QStringLiteral("BitBtn2"), QStringLiteral("&Refresh Screen"), {128, 152, 121, 25});
    BitBtn2->setIcon(standardIcon(QStyle::SP_BrowserReload));

    BitBtn3 = addCloseButton(QStringLiteral("BitBtn3"), QStringLiteral("&Close"), {280, 152, 75, 25});

    KivOcx1 = addDeviceControl({240, 120});

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);

    setTabOrderOf({mmoDisplay, BitBtn1, BitBtn2, BitBtn3});

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmKeyboard::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmKeyboard::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmKeyboard::BitBtn3Click);
    connect(Timer1, &QTimer::timeout, this, &TfrmKeyboard::Timer1Timer);
}

// A second Initialize programs the 8255 again while the scan goes on at its own pace.
void TfrmKeyboard::BitBtn1Click()
{
    if (!KivOcx1->OpenDevice()) {
        closeSteps();
        return;
    }
    KivOcx1->ConfigureDigitalPorts(KeypadDevice, KeypadPortsWord);
    if (!Timer1->isActive())
        Timer1->start();
}

// Drives each column in turn and appends the legend of the first key found held in it. The
// shift state lasts for this tick only; shift's column is scanned first, so every key with a
// second legend sees it. Appending leaves what the display already shows as it was, which
// keeps a tick as cheap on a long text as on an empty one.
void TfrmKeyboard::Timer1Timer()
{
    bool shift = false;
    Smallint rows = 0;
    for (const Smallint column : ScanOrder) {
        KivOcx1->WriteDigitalPort(ColumnPort, column);
        KivOcx1->ReadDigitalPort(RowPort, rows);
        rows &= RowMask;
        const Crossing *key = firstHeldKey(column, rows);
        if (!key)
            continue;
        if (key->legend == ShiftKey)
            shift = true;
        else
            mmoDisplay->append(QString::fromLatin1(shift && key->shiftedLegend ? key->shiftedLegend : key->legend));
    }
}

void TfrmKeyboard::BitBtn2Click()
{
    mmoDisplay->setText(QString());
}

void TfrmKeyboard::BitBtn3Click()
{
    closeSteps();
}

void TfrmKeyboard::FormClose()
{
    closeSteps();
}

// The scan stops and the window hides; the lines keep what the last scan left on them.
void TfrmKeyboard::closeSteps()
{
    Timer1->stop();
    hideGivingBackLauncher(m_launcher);
}
