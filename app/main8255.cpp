#include "app/main8255.h"

#include "panels/standardicons.h"
#include "app/windows.h"

#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "panels/io/pho8SSR8.h"
#include "panels/io/photo16.h"
#include "panels/io/photo8relay8.h"
#include "panels/io/relay16.h"
#include "panels/peripheral/stepper.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// A board picture that reports a click: a left button pressed and released on it. The
// picture is decoded when it is first drawn, so that decoding does not hold up the showing
// of the launcher. It has a meta-object of its own, so that a search for pictures among a
// window's children finds these and no other label.
class ClickablePicture : public QLabel {
    Q_OBJECT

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

public:
    bool opensPanel() const { return bool(m_onClick); }

    // The click as assistive technology asks for it: run after the request has been answered,
    // since a modal panel's showing returns only when the panel closes.
    void pressLater()
    {
        QMetaObject::invokeMethod(this, [this] { m_onClick(); }, Qt::QueuedConnection);
    }

private:
    QString m_file; // until decoded
    std::function<void()> m_onClick;
};

// A board picture for assistive technology: a button named after its board, with a press
// action that opens the panel as a click does. It takes no keyboard focus, which the launcher
// keeps on its Close button. The card's picture is only a picture.
class PictureAccessible final : public QAccessibleWidget {
public:
    explicit PictureAccessible(ClickablePicture *picture)
        : QAccessibleWidget(picture, picture->opensPanel() ? QAccessible::Button : QAccessible::Graphic)
    {
    }

    static QAccessibleInterface *create(const QString &, QObject *object)
    {
        auto *picture = dynamic_cast<ClickablePicture *>(object);
        return picture ? new PictureAccessible(picture) : nullptr;
    }

    QStringList actionNames() const override
    {
        return picture()->opensPanel() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && picture()->opensPanel())
            picture()->pressLater();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    ClickablePicture *picture() const { return static_cast<ClickablePicture *>(widget()); }
};

// Relative luminance and contrast ratio as the Web Content Accessibility Guidelines define
// them: 1:1 for equal colours up to 21:1 for black on white.
double luminance(const QColor &colour)
{
    const auto linear = [](double channel) {
        return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// The captions' colour on the launcher's background: the window text where it is readable,
// as on a light desktop; otherwise the highlight, the colour that the background's role is
// made to be read on; and where neither is, black or white, whichever reads better.
QColor readableCaptionColour(const QPalette &palette, const QColor &background)
{
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Highlight}) {
        if (TfrmMain::contrast(palette.color(role), background) >= TfrmMain::LeastCaptionContrast)
            return palette.color(role);
    }
    return TfrmMain::contrast(Qt::black, background) >= TfrmMain::contrast(Qt::white, background)
               ? QColor(Qt::black)
               : QColor(Qt::white);
}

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
    useColoursOf(QApplication::palette());
    setAutoFillBackground(true);
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(PictureAccessible::create);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    addPicture(QStringLiteral("Image1"), QStringLiteral("16 Relay Output"), {216, 24, 89, 57}, QStringLiteral("relay16"), ClickToRun, &TfrmMain::Image1Click);
    addPicture(QStringLiteral("Image2"), QStringLiteral("PCI 8255"), {16, 168, 113, 81}, QStringLiteral("card"), QString());
    addPicture(QStringLiteral("Image3"), QStringLiteral("8 Relay Output / 8 Photo Isolator"), {216, 120, 97, 57}, QStringLiteral("relay8photo8"), ClickToRun, &TfrmMain::Image3Click);
    addLabel(QStringLiteral("Label1"), {224, 8, 77, 13}, QStringLiteral("16 Relay Output"));
    addLabel(QStringLiteral("Label2"), {224, 96, 79, 26}, QStringLiteral("8 Relay Output / 8 Photo Isolator"), true);
    addPicture(QStringLiteral("Image4"), QStringLiteral("8 Photo Isolator / 8 Output SSR"), {216, 216, 97, 57}, QStringLiteral("photo8ssr8"), ClickToRun, &TfrmMain::Image4Click);
    addLabel(QStringLiteral("Label3"), {224, 192, 77, 26}, QStringLiteral("8 Photo Isolator / 8 Output SSR"), true);
    addPicture(QStringLiteral("Image5"), QStringLiteral("16 Photo Input"), {208, 304, 97, 65}, QStringLiteral("photo16"), ClickToRun + QLatin1Char(' '), &TfrmMain::Image5Click);
    addLabel(QStringLiteral("Label4"), {224, 288, 70, 13}, QStringLiteral("16 Photo Input"));
    addPicture(QStringLiteral("Image6"), QStringLiteral("LCD Keyboard"), {24, 24, 73, 97}, QStringLiteral("keypad"), ClickToRun, &TfrmMain::Image6Click);
    addPicture(QStringLiteral("Image7"), QStringLiteral("LCD Display"), {120, 40, 65, 41}, QStringLiteral("lcd"), ClickToRun, &TfrmMain::Image7Click);
    addLabel(QStringLiteral("Label5"), {24, 8, 69, 13}, QStringLiteral("LCD Keyboard"));
    addLabel(QStringLiteral("Label6"), {120, 24, 58, 13}, QStringLiteral("LCD Display"));
    addLabel(QStringLiteral("Label7"), {24, 152, 44, 13}, QStringLiteral("PCI 8255"));
    addLabel(QStringLiteral("Label8"), {32, 264, 67, 13}, QStringLiteral("Stepper Motor"));
    addLabel(QStringLiteral("Label9"), {32, 280, 64, 13}, QStringLiteral("Control Board"));
    addPicture(QStringLiteral("Image8"), QStringLiteral("Stepper Motor Control Board"), {24, 296, 73, 49}, QStringLiteral("stepper"), QString(), &TfrmMain::Image8Click);

    btnQuit = new QPushButton(standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"), this);
    btnQuit->setObjectName(QStringLiteral("btnQuit"));
    btnQuit->setGeometry(112, 344, 73, 25);
    // The launcher's one control takes its keyboard: focus given to the window, as a modeless
    // panel gives it back, lands on the button, which Return presses as Space does.
    btnQuit->setAutoDefault(true);
    setFocusProxy(btnQuit);
    btnQuit->setFocus();
    connect(btnQuit, &QPushButton::clicked, this, &TfrmMain::btnQuitClick);

    // The keyboard's way to the boards, whose pictures take no focus: the context menu names
    // each board, in the order of the pictures, and opens its panel as a click on it does.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    addBoardToContextMenu(QStringLiteral("16 &Relay Output"), &TfrmMain::Image1Click);
    addBoardToContextMenu(QStringLiteral("&8 Relay Output / 8 Photo Isolator"), &TfrmMain::Image3Click);
    addBoardToContextMenu(QStringLiteral("8 Photo Isolator / 8 Output &SSR"), &TfrmMain::Image4Click);
    addBoardToContextMenu(QStringLiteral("16 &Photo Input"), &TfrmMain::Image5Click);
    addBoardToContextMenu(QStringLiteral("LCD &Keyboard"), &TfrmMain::Image6Click);
    addBoardToContextMenu(QStringLiteral("LCD &Display"), &TfrmMain::Image7Click);
    addBoardToContextMenu(QStringLiteral("Stepper &Motor Control Board"), &TfrmMain::Image8Click);
}

void TfrmMain::addBoardToContextMenu(const QString &text, void (TfrmMain::*open)())
{
    auto *board = new QAction(text, this);
    connect(board, &QAction::triggered, this, open);
    addAction(board);
}

// An action of the window, not a control: it takes no focus, and the context menu offers it
// below the boards.
void TfrmMain::offerLines(std::function<void()> open)
{
    auto *separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    auto *lines = new QAction(QStringLiteral("&Lines…"), this);
    lines->setObjectName(QStringLiteral("actLines"));
    lines->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    lines->setShortcutContext(Qt::WindowShortcut);
    lines->setToolTip(QStringLiteral("Every line of the card, its direction and level"));
    connect(lines, &QAction::triggered, this, std::move(open));
    addAction(lines);
    // A shown panel blocks or disables the launcher, and the Lines window watches what the
    // panel does: Ctrl+L in a panel opens it too.
    for (QWidget *window : m_windows.inCreationOrder()) {
        if (window != this)
            window->addAction(lines);
    }
    // The pictures are what a screen reader's user meets; the window's shortcut is said there.
    for (ClickablePicture *picture : findChildren<ClickablePicture *>(Qt::FindDirectChildrenOnly)) {
        if (picture->opensPanel())
            picture->setAccessibleDescription(QStringLiteral("Ctrl+L opens the Lines window: every line of the "
                                                             "card, its direction and level"));
    }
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
double TfrmMain::contrast(const QColor &first, const QColor &second)
{
    const double one = luminance(first);
    const double other = luminance(second);
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

// The background in the highlighted-text colour, as the launcher has always had it, and the
// captions in a colour that reads on it whatever the desktop's palette.
void TfrmMain::useColoursOf(const QPalette &desktop)
{
    QPalette colours = desktop;
    const QColor background = desktop.color(QPalette::HighlightedText);
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, readableCaptionColour(desktop, background));
    setPalette(colours);
}

void TfrmMain::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange)
        useColoursOf(QApplication::palette());
    QWidget::changeEvent(event);
}

QLabel *TfrmMain::addPicture(const QString &name, const QString &caption, const QRect &geometry,
                             const QString &file, const QString &hint, void (TfrmMain::*onClick)())
{
    std::function<void()> click;
    if (onClick)
        click = [this, onClick] { (this->*onClick)(); };
    auto *picture = new ClickablePicture(this, QStringLiteral(":/boards/%1.jpg").arg(file), std::move(click));
    picture->setObjectName(name);
    picture->setGeometry(geometry);
    picture->setScaledContents(true);
    picture->setToolTip(hint);
    picture->setAccessibleName(caption);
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

// The Menu key and Shift+F10 open the context menu at the Close button, which holds the focus.
// Where the platform turns the Menu key into a context menu request of its own (X11), the menu is
// open by the time the key arrives, and takes it.
void TfrmMain::keyPressEvent(QKeyEvent *event)
{
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if (!menuKey && !shiftF10) {
        QWidget::keyPressEvent(event);
        return;
    }
    const QPoint at = btnQuit->geometry().center();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, mapToGlobal(at), event->modifiers());
    QCoreApplication::sendEvent(this, &request);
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
    QApplication::quit();
}

#include "main8255.moc"
