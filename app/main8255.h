#pragma once

// TfrmMain: the launcher. One picture per board and one of the card; a click on a board's
// picture opens its panel. Closing the launcher ends the program.

#include <QWidget>

#include <functional>
#include <memory>

class QColor;
class QDialog;
class QLabel;
class QMessageBox;
class QPalette;
class QPushButton;
struct Windows;

class TfrmMain : public QWidget {
    Q_OBJECT

public:
    // Shows a panel modally and returns when it has closed.
    using ModalShow = std::function<void(QDialog *panel)>;
    // Asks the question of a confirmation box; true for Yes.
    using Confirmation = std::function<bool(const QString &question)>;

    explicit TfrmMain(const Windows &windows);

    // Ctrl+L and the context menu's "Lines...", below the boards, call `open`, as Ctrl+L in a
    // panel does; the launcher's pictures, captions and its one focusable control stay as they
    // are.
    void offerLines(std::function<void()> open);

    // Tests put their own in place of the real modal showing and message box.
    void setModalShow(ModalShow show) { m_showModal = std::move(show); }
    void setConfirmation(Confirmation confirm) { m_confirm = std::move(confirm); }

    // The box that asks a confirmation: "Confirm", the question icon, Yes (the default) and
    // No (Esc).
    static std::unique_ptr<QMessageBox> confirmationBox(const QString &question);

    // The contrast ratio of two colours (1 to 21) and the least that the captions keep on
    // the window's background, the Web Content Accessibility Guidelines' for body text.
    static double contrast(const QColor &first, const QColor &second);
    static constexpr double LeastCaptionContrast = 4.5;

    QPushButton *btnQuit;

public slots:
    void Image1Click();
    void Image3Click();
    void Image4Click();
    void Image5Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void btnQuitClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // `caption` names the picture for assistive technology: the board's caption.
    QLabel *addPicture(const QString &name, const QString &caption, const QRect &geometry,
                       const QString &file, const QString &hint, void (TfrmMain::*onClick)() = nullptr);
    void useColoursOf(const QPalette &desktop);
    void addLabel(const QString &name, const QRect &geometry, const QString &caption,
                  bool wordWrap = false);
    void addBoardToContextMenu(const QString &text, void (TfrmMain::*open)());
    void showModeless(QWidget *panel, const QString &question);

    const Windows &m_windows;
    ModalShow m_showModal;
    Confirmation m_confirm;
};
