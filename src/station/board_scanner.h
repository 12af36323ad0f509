#pragma once

// The boards the station has: every few seconds a child process (tevra-cli job boards) asks
// the serial ports, and the parallel ports, whether a board answers, leaving alone every port
// a lane works on. The search runs beside the window, so a port that is slow to answer holds
// up nothing.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace tevra::station {

class BoardScanner : public QObject {
    Q_OBJECT

  public:
    // `skip` names the ports not to ask now (those the lanes own).
    BoardScanner(QString program, std::function<QStringList()> skip, QObject* parent = nullptr);
    ~BoardScanner() override;
    BoardScanner(const BoardScanner&) = delete;
    BoardScanner& operator=(const BoardScanner&) = delete;

    // Scans now and then every `intervalMs`.
    void start(int intervalMs);
    void stop();
    // Whether the parallel ports are asked too.
    void setParallel(bool on) { parallel_ = on; }

  signals:
    // A board answered on `port`; `link` is "usb" or "lpt".
    void found(const QString& link, const QString& port);
    // A scan ended.
    void scanned();

  private:
    void scan();
    void next();
    void done();

    QString program_;
    std::function<QStringList()> skip_;
    QProcess process_;
    QTimer timer_;
    bool parallel_ = false;
    bool askingParallel_ = false;
    QByteArray output_;
    qint64 startedMs_ = 0;
};

}  // namespace tevra::station
