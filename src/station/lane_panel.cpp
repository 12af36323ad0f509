/*
 * Shows one Lane as a framed column of labels and a button, and redraws all of them from the
 * lane's getters whenever the lane emits changed. The button and, through the window, the lane's
 * key both call Lane::take. The state label gets a coloured background for Passed, Failed, Gone
 * and ServerLost, and the panel keeps the last colour so the style sheet is replaced only when it
 * differs.
 */
#include "station/lane_panel.h"

#include <QVBoxLayout>

namespace tevra::station {

namespace {

constexpr const char* kPassColour = "#1b8a2e";
constexpr const char* kFailColour = "#c62828";
constexpr const char* kGoneColour = "#6d6d6d";

}  // namespace

LanePanel::LanePanel(Lane& lane, const QString& key, QWidget* parent)
    : QFrame(parent), lane_(lane), key_(key) {
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(260);
    auto* layout = new QVBoxLayout(this);
    port_ = new QLabel(this);
    row_ = new QLabel(this);
    state_ = new QLabel(this);
    QFont big = state_->font();
    // The state text is drawn at twice the default size plus 4: a 9 pt font becomes 22 pt.
    big.setPointSize(big.pointSize() * 2 + 4);
    big.setBold(true);
    state_->setFont(big);
    state_->setAlignment(Qt::AlignCenter);
    state_->setMinimumHeight(state_->fontMetrics().height() * 2);
    state_->setAutoFillBackground(true);
    message_ = new QLabel(this);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    row_->setTextFormat(Qt::PlainText);
    port_->setTextFormat(Qt::PlainText);
    counters_ = new QLabel(this);
    button_ = new QPushButton(this);
    // The button never takes keyboard focus, so a click leaves focus where it was.
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setMinimumHeight(button_->sizeHint().height() * 2);
    layout->addWidget(port_);
    layout->addWidget(row_);
    layout->addWidget(state_);
    layout->addWidget(message_);
    layout->addWidget(counters_);
    layout->addStretch(1);
    layout->addWidget(button_);
    // take's result is dropped: when the lane is not idle the button is disabled anyway.
    connect(button_, &QPushButton::clicked, this, [this] { lane_.take(); });
    connect(&lane_, &Lane::changed, this, &LanePanel::refresh);
    refresh();
}

void LanePanel::refresh() {
    const Lane::Config& c = lane_.config();
    // With key "F1" and link "usb" this reads "F1   USB  " followed by the port.
    port_->setText((key_.isEmpty() ? QString() : key_ + "   ") + c.link.toUpper() + "  " + c.port);
    // row() stays at the last claimed row after its result, so the panel keeps showing that pager
    // until the next claim.
    if (lane_.row() > 0) {
        row_->setText(
            QString("Pager %1 of %2: %3").arg(lane_.row()).arg(lane_.rows()).arg(lane_.capcodes()));
    } else {
        row_->setText("No pager yet");
    }
    state_->setText(stateText(lane_));
    const char* colour = nullptr;
    switch (lane_.state()) {
        case Lane::State::Passed:
            colour = kPassColour;
            break;
        case Lane::State::Failed:
            colour = kFailColour;
            break;
        case Lane::State::Gone:
        case Lane::State::ServerLost:
            colour = kGoneColour;
            break;
        default:
            break;
    }
    // A new style sheet polishes the label anew: only when the colour changes, not on every
    // percent.
    if (colour != colour_) {
        colour_ = colour;
        state_->setStyleSheet(colour != nullptr
                                  ? QString("QLabel { color: white; background: %1; }").arg(colour)
                                  : QString());
    }
    message_->setText(lane_.message());
    counters_->setText(
        QString("Passed %1   Failed %2").arg(lane_.passedCount()).arg(lane_.failedCount()));
    const bool ready = lane_.idle();
    // Only the idle states (Waiting, Passed, Failed, NoRows) let the operator take a row.
    button_->setEnabled(ready);
    const QString what =
        lane_.state() == Lane::State::Gone ? QString("Board gone") : QString("Next pager");
    button_->setText(key_.isEmpty() ? what : key_ + "  " + what);
}

}  // namespace tevra::station
