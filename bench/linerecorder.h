#pragma once

// LineRecorder: the bench's "Record lines..." button. It records the simulated card's 48
// lines into a Value Change Dump file chosen in a file dialog, and stops on a second press;
// while it runs it shows the file and how long it has been recording.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPushButton;
class QTimer;

namespace dio {
class VcdWriter;
}
namespace dio::sim {
class SimCard;
}

class LineRecorder : public QWidget {
    Q_OBJECT

public:
    // Asks where to record; an empty name cancels.
    using FileChooser = std::function<QString(QWidget *parent)>;

    explicit LineRecorder(dio::sim::SimCard &card, QWidget *parent = nullptr);
    ~LineRecorder() override;

    // Tests put a chooser of their own in place of the file dialog.
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    // The folder that the file dialog opens in: the last recording's.
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder) { m_folder = folder; }

    bool isRecording() const { return m_writer != nullptr; }
    // Ends a recording under way, as a press of "Stop recording" does.
    void finish();

    QPushButton *btnRecord;
    QLabel *lblRecordState;

signals:
    // A recording started in a folder other than the last one's.
    void folderChanged(const QString &folder);

public slots:
    void btnRecordClick();
    // Writes out what was recorded and shows how long it has run.
    void showProgress();

private:
    void start(const QString &path);
    void takeFailure(const std::string &line);
    void stop(const QString &state);
    void showState(const QString &state);
    QString fileName() const;
    static QString duration(std::chrono::nanoseconds time);
    static QString chooseWithDialog(QWidget *parent, const QString &folder);

    dio::sim::SimCard &m_card;
    FileChooser m_chooseFile;
    std::unique_ptr<dio::VcdWriter> m_writer;
    QString m_path; // of the record under way, or of the last one asked for
    QString m_folder;
    QString m_failure; // what the writer reported
    QTimer *m_progress;
};
