#include "main8255.h"

#include "standardicons.h"
#include "windows.h"

#include "LCDKeyb.h"
#include "LCDdisplay.h"
#include "pho8SSR8.h"
#include "photo16.h"
#include "photo8relay8.h"
#include "relay16.h"
#include "stepper.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

namespace {

// A board picture that reports a click: a left button pressed and released on it. The
// picture is decoded when it is first drawn, so that decoding does not hold up the showing
// of the launcher.
class ClickablePicture : public QLabel {
public:
    ClickablePicture(QWidget *parent, QString file, std::function<void()> onClick)
        : QLabel(parent), m_file(std::move(file)), m_onClick(std::move(onClick))
    {
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (!m_file.isEmpty()) {
            setPixmap(QPixmap(m_file));
            m_file.clear();
        }
        QLabel::paintEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    QString m_file; // until decoded
    std::function<void()> m_onClick;
};

// A message box centred on the screen, frame and all. Qt centres a dialog before its frame is
// known and takes a guessed frame of 10 x 40 px off, which puts a box 10 px left of and 40 px
// above the centre; so the box is placed again as it is shown, once it has its final size.
class CenteredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent *event) override
    {
        QMessageBox::showEvent(event);
        if (!event->spontaneous())
            move(pos() + screen()->availableGeometry().center() - frameGeometry().center());
    }
};

void showWindowModal(QDialog *panel)
{
    panel->setWindowModality(Qt::WindowModal);
    panel->exec();
}

bool askYesNo(const QString &question)
{
    return TfrmMain::confirmationBox(question)->exec() == QMessageBox::Yes;
}

const QString ClickToRun = QStringLiteral("Click to RUN");

} // namespace

TfrmMain::TfrmMain(const Windows &windows)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                           | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowCloseButtonHint),
      m_windows(windows),
      m_showModal(showWindowModal),
      m_confirm(askYesNo)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("8255 and ZOBLET DIO"));
    setFixedSize(331, 377);
    move(262, 109);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    setFont(font);
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::HighlightedText));
    setPalette(background);
    setAutoFillBackground(true);

    addPicture(QStringLiteral("Image1"), {216, 24, 89, 57}, QStringLiteral("relay16"), ClickToRun, &TfrmMain::Image1Click);
    addPicture(QStringLiteral("Image2"), {16, 168, 113, 81}, QStringLiteral("card"), QString());
    addPicture(QStringLiteral("Image3"), {216, 120, 97, 57}, QStringLiteral("relay8photo8"), ClickToRun, &TfrmMain::Image3Click);
    addLabel(QStringLiteral("Label1"), {224, 8, 77, 13}, QStringLiteral("16 Relay Output"));
    addLabel(QStringLiteral("Label2"), {224, 96, 79, 26}, QStringLiteral("8 Relay Output / 8 Photo Isolator"), true);
    addPicture(QStringLiteral("Image4"), {216, 216, 97, 57}, QStringLiteral("photo8ssr8"), ClickToRun, &TfrmMain::Image4Click);
    addLabel(QStringLiteral("Label3"), {224, 192, 77, 26}, QStringLiteral("8 Photo Isolator / 8 Output SSR"), true);
    addPicture(QStringLiteral("Image5"), {208, 304, 97, 65}, QStringLiteral("photo16"), ClickToRun + QLatin1Char(' '), &TfrmMain::Image5Click);
    addLabel(QStringLiteral("Label4"), {224, 288, 70, 13}, QStringLiteral("16 Photo Input"));
    addPicture(QStringLiteral("Image6"), {24, 24, 73, 97}, QStringLiteral("keypad"), ClickToRun, &TfrmMain::Image6Click);
    addPicture(QStringLiteral("Image7"), {120, 40, 65, 41}, QStringLiteral("lcd"), ClickToRun, &TfrmMain::Image7Click);
    addLabel(QStringLiteral("Label5"), {24, 8, 69, 13}, QStringLiteral("LCD Keyboard"));
    addLabel(QStringLiteral("Label6"), {120, 24, 58, 13}, QStringLiteral("LCD Display"));
    addLabel(QStringLiteral("Label7"), {24, 152, 44, 13}, QStringLiteral("PCI 8255"));
    addLabel(QStringLiteral("Label8"), {32, 264, 67, 13}, QStringLiteral("Stepper Motor"));
    addLabel(QStringLiteral("Label9"), {32, 280, 64, 13}, QStringLiteral("Control Board"));
    addPicture(QStringLiteral("Image8"), {24, 296, 73, 49}, QStringLiteral("stepper"), QString(), &TfrmMain::Image8Click);

    btnQuit = new QPushButton(standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"), this);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setGeometry(112, 344, 73, 25);
    // The launcher's one control takes its keyboard: focus given to the window, as a modeless
    // panel gives it back, lands on the button, which Return presses as Space does.
    btnQuit->setAutoDefault(true);
    setFocusProxy(btnQuit);
    btnQuit->setFocus();
    connect(btnQuit, &QPushButton::clicked, this, &TfrmMain::btnQuitClick);
}

// An action of the window, not a control: it takes no focus, and a right click anywhere on the
// launcher offers it.
void TfrmMain::offerLines(std::function<void()> open)
{
    auto *lines = new QAction(QStringLiteral("&Lines…"), this);
    lines->setObjectName(QStringLiteral("actLines"));
    lines->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    lines->setShortcutContext(Qt::WindowShortcut);
    lines->setToolTip(QStringLiteral("Every line of the card, its direction and level"));
    connect(lines, &QAction::triggered, this, std::move(open));
    addAction(lines);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

std::unique_ptr<QMessageBox> TfrmMain::confirmationBox(const QString &question)
{
    auto box = std::make_unique<CenteredMessageBox>(QMessageBox::Question, QStringLiteral("Confirm"),
                                                    question, QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

// A board picture from the resources, stretched into its box; with a click handler it shows
// the hand pointer.
QLabel *TfrmMain::addPicture(const QString &name, const QRect &geometry, const QString &file,
                             const QString &hint, void (TfrmMain::*onClick)())
{
    std::function<void()> click;
    if (onClick)
        click = [this, onClick] { (this->*onClick)(); };
    auto *picture = new ClickablePicture(this, QStringLiteral(":/boards/%1.jpg").arg(file), std::move(click));
    picture->setObjectName(name);
    picture->setGeometry(geometry);
    picture->setScaledContents(true);
    picture->setToolTip(hint);
    if (onClick)
        picture->setCursor(Qt::PointingHandCursor);
    return picture;
}

// A caption in its place; a one-line caption grows to its text. A word-wrapped caption keeps
// its lines: it widens by the few pixels our font needs over the original one to break where
// the box's height says, and only then grows downwards.
void TfrmMain::addLabel(const QString &name, const QRect &geometry, const QString &caption,
                        bool wordWrap)
{
    constexpr int MostExtraWidth = 8;
    auto *label = new QLabel(caption, this);
    label->setObjectName(name);
    label->setWordWrap(wordWrap);
    label->move(geometry.topLeft());
    if (!wordWrap) {
        label->adjustSize();
        return;
    }
    int width = geometry.width();
    while (width < geometry.width() + MostExtraWidth && label->heightForWidth(width) > geometry.height())
        ++width;
    label->resize(width, qMax(geometry.height(), label->heightForWidth(width)));
}

void TfrmMain::Image1Click()
{
    m_showModal(m_windows.frm16Relay);
}

void TfrmMain::Image3Click()
{
    m_showModal(m_windows.frm8Relay8Photo);
}

void TfrmMain::Image4Click()
{
    m_showModal(m_windows.frm8SSR8pho);
}

void TfrmMain::Image5Click()
{
    m_showModal(m_windows.frm16Photo);
}

void TfrmMain::Image8Click()
{
    m_showModal(m_windows.frmStepper);
}

void TfrmMain::Image6Click()
{
    showModeless(m_windows.frmKeyboard.get(), QStringLiteral("Keyboard connected to CN1 of 8255?"));
}

void TfrmMain::Image7Click()
{
    showModeless(m_windows.frmLCD.get(), QStringLiteral("LCD connected to CN1 of 8255?"));
}

// After a Yes, shows the panel and disables the launcher until the panel gives it back. The
// panel is also made the active window: Qt activates a modal window as it shows it, but leaves
// a modeless one to the window manager, and without one the keyboard would stay nowhere.
void TfrmMain::showModeless(QWidget *panel, const QString &question)
{
    if (!m_confirm(question))
        return;
    panel->show();
    setEnabled(false);
    panel->activateWindow();
}

void TfrmMain::btnQuitClick()
{
    close();
}

// While a panel shows (the launcher disabled, or blocked by a modal panel) the program
// cannot be ended from here; otherwise closing the launcher ends it.
void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (!isEnabled()) {
        event->ignore();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}
