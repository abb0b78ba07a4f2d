#include "bench/linerecorder.h"

#include "base/message.h"
#include "cards/sim/simcard.h"
#include "cards/vcdwriter.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>


namespace {

const QString RecordCaption = QStringLiteral("Record &lines…");
const QString StopCaption = QStringLiteral("&Stop recording");

} // namespace

LineRecorder::LineRecorder(dio::sim::SimCard &card, QWidget *parent)
    : QWidget(parent), m_card(card), m_chooseFile([this](QWidget *dialogParent) { return chooseWithDialog(dialogParent, m_folder); })
{
    btnRecord = new QPushButton(RecordCaption);
    btnRecord->setObjectName(QStringLiteral("btnRecord"));
    lblRecordState = new QLabel(QStringLiteral("Not recording"));
    lblRecordState->setObjectName(QStringLiteral("lblRecordState"));
    lblRecordState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblRecordState->setWordWrap(true);
    lblRecordState->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(btnRecord);
    layout->addWidget(lblRecordState, 1);

    m_progress = new QTimer(this);
    m_progress->setInterval(dio::VcdWriter::FlushInterval);
    connect(m_progress, &QTimer::timeout, this, &LineRecorder::showProgress);
    connect(btnRecord, &QPushButton::clicked, this, &LineRecorder::btnRecordClick);
}

LineRecorder::~LineRecorder()
{
    m_writer.reset(); // before the members that its report uses
}

QString LineRecorder::chooseWithDialog(QWidget *parent, const QString &folder)
{
    QFileDialog dialog(parent, QStringLiteral("Record lines"), folder,
                       QStringLiteral("Value Change Dump (*.vcd)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vcd"));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void LineRecorder::btnRecordClick()
{
    if (m_writer) {
        finish();
        return;
    }
    const QString path = m_chooseFile(window());
    if (!path.isEmpty())
        start(path);
}

void LineRecorder::finish()
{
    if (m_writer)
        stop(QStringLiteral("Recorded %1 to %2").arg(duration(m_writer->duration()), fileName()));
}

void LineRecorder::start(const QString &path)
{
    std::string error;
    m_failure.clear();
    m_path = path;
    m_writer = dio::VcdWriter::create(
        QFile::encodeName(path).toStdString(), m_card.lineObservers(), [this] { return m_card.now(); },
        [this](const std::string &line) { takeFailure(line); }, error);
    if (!m_writer) {
        showState(QStringLiteral("Not recording: ") + QString::fromLocal8Bit(error.c_str()));
        return;
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (folder != m_folder) {
        m_folder = folder;
        emit folderChanged(folder);
    }
    btnRecord->setText(StopCaption);
    m_progress->start();
    showProgress();
}

// Said on standard error too: the last write fails as the record ends, when the bench may be
// closed already, or the program ending.
void LineRecorder::takeFailure(const std::string &line)
{
    m_failure = QString::fromLocal8Bit(line.c_str());
    dio::printError(line);
}

void LineRecorder::stop(const QString &state)
{
    m_writer.reset();
    m_progress->stop();
    btnRecord->setText(RecordCaption);
    showState(m_failure.isEmpty() ? state : QStringLiteral("Recording stopped: ") + m_failure);
}

QString LineRecorder::fileName() const
{
    return QFileInfo(m_path).fileName();
}

// The state goes into a label that wraps and never widens the bench: the folder of the file,
// which the user has just chosen, is left out of the text and shown in the tooltip with the rest.
void LineRecorder::showState(const QString &state)
{
    lblRecordState->setText(m_path.isEmpty() ? state : QString(state).replace(m_path, fileName()));
    lblRecordState->setToolTip(state);
}

void LineRecorder::showProgress()
{
    if (!m_writer)
        return;
    m_writer->flush();
    if (m_writer->failed()) {
        stop({});
        return;
    }
    showState(QStringLiteral("Recording to %1: %2").arg(fileName(), duration(m_writer->duration())));
}

QString LineRecorder::duration(std::chrono::nanoseconds time)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
