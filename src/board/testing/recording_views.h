/*
 * Test doubles for the transfer view, the board status view and the presence timer. Each override
 * stores the latest value in a public field, and some also append it to a history vector, so a
 * test can check both the final state and the order of calls.
 */
#pragma once

#include <string>
#include <vector>

#include "board/board_status_view.h"
#include "board/presence_timer.h"
#include "board/transfer_view.h"

namespace tevra {

// Remembers what a transfer showed: the latest values and every position in order.
class RecordingTransferView : public TransferView {
  public:
    int max = 0;
    int position = 0;
    BarColour colour;
    std::string text;
    // Every position set, in call order, repeats included.
    std::vector<int> positions;
    std::vector<int> maxima;

    void setProgressMax(int m) override {
        max = m;
        maxima.push_back(m);
    }
    void setProgressPosition(int p) override {
        position = p;
        positions.push_back(p);
    }
    void setProgressColour(BarColour c) override { colour = c; }
    void setOperationText(const std::string& t) override { text = t; }
};

// The message line and Pager menu; starts as the window's design state.
class RecordingBoardStatusView : public BoardStatusView {
  public:
    std::string line = "Message:";
    Rgb colour = kBlack;
    bool pagerMenuEnabled = true;
    // Counts only setBoardLine calls; the Pager menu and detail setters leave it unchanged.
    int updates = 0;

    void setBoardLine(const std::string& t, Rgb c) override {
        line = t;
        colour = c;
        ++updates;
    }
    void setPagerMenuEnabled(bool e) override { pagerMenuEnabled = e; }
    std::string detail;
    void setBoardDetail(const std::string& text) override { detail = text; }
};

class RecordingPresenceTimer : public PresenceTimer {
  public:
    bool enabled = false;
    // Every setEnabled value in call order, repeats included.
    std::vector<bool> history;

    void setEnabled(bool e) override {
        enabled = e;
        history.push_back(e);
    }
};

}  // namespace tevra
