#pragma once

// A lane as the operator sees it: its port, the pager row it holds, a large state, its
// counters and its key.

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "station/lane.h"

namespace tevra::station {

class LanePanel : public QFrame {
    Q_OBJECT

  public:
    // `key` is the text of the lane's key ("F1"), empty for a lane without one.
    LanePanel(Lane& lane, const QString& key, QWidget* parent = nullptr);

    Lane& lane() { return lane_; }
    QPushButton* button() { return button_; }
    QLabel* stateLabel() { return state_; }
    QLabel* rowLabel() { return row_; }
    QLabel* messageLabel() { return message_; }
    QLabel* countersLabel() { return counters_; }
    QLabel* portLabel() { return port_; }

  private:
    void refresh();

    Lane& lane_;
    QString key_;
    QLabel* port_;
    QLabel* row_;
    QLabel* state_;
    QLabel* message_;
    QLabel* counters_;
    QPushButton* button_;
    const char* colour_ = nullptr;
};

}  // namespace tevra::station
