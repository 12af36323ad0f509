#pragma once

// What the end-to-end runs of the programmer's windows (over the virtual USB board and over the
// virtual parallel port) do alike: the pager they start from, its image file, and the
// technician's first steps on it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <fstream>
#include <string>
#include <vector>

#include "board/testing/recording_message_boxes.h"
#include "settings/capcode.h"
#include "table/factory.h"
#include "ui/programmer.h"

namespace tevra::test {

// The factory table with capcode 1765432 as its first (short) capcode.
inline PagerTable pagerImage() {
    PagerTable t = factoryImage();
    bool err = false;
    encodeCapcode(t, 0, 1765432, PairType::Short, err);
    CapcodeEntries entries;
    decodeCapcodes(t, PairTypes{}, entries);
    setFrame(t, entries, PairTypes{});
    return t;
}

// A virtual board's pager memory, kept in a file.
inline PagerTable readImage(const QString& path) {
    PagerTable t;
    std::ifstream in(path.toStdString(), std::ios::binary);
    in.read(reinterpret_cast<char*>(t.data()), static_cast<std::streamsize>(t.size()));
    return t;
}

inline void writeImage(const QString& path, const PagerTable& t) {
    std::ofstream out(path.toStdString(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(t.data()), static_cast<std::streamsize>(t.size()));
}

// Gives the main window the activation back. (The test platform does not give it back when a
// modal window closes; a desktop does.)
inline void activate(Form1& form) {
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

// Loads the programmer (its board search included) and shows its window, which must come up
// without a box.
inline void loadAndShow(Programmer& programmer, const RecordingMessageBoxes& boxes) {
    programmer.load();
    programmer.form().show();
    ASSERT_NO_FATAL_FAILURE(activate(programmer.form()));
    ASSERT_TRUE(boxes.shown.empty()) << boxes.texts().front();
}

// The technician's first steps on a board that holds pagerImage(): Read, then capcode 1234575
// entered and written in Write Mode; each step answered by its one box.
inline void readThenWriteACapcode(Form1& form, RecordingMessageBoxes& boxes) {
    using Messages = std::vector<std::string>;
    form.pagerCommand(TransferOpCode::Read);
    EXPECT_EQ(boxes.texts(), (Messages{"Read success!"}));
    EXPECT_EQ(form.table(), pagerImage());
    EXPECT_EQ(form.txtAddr(0)->text(), "1765432");

    ASSERT_NO_FATAL_FAILURE(activate(form));
    boxes.clear();
    QLineEdit* e = form.txtAddr(0);
    e->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(e, "1234575");
    form.selectWriteMode();
    form.pagerCommand(TransferOpCode::Write);
    EXPECT_EQ(boxes.texts(), (Messages{"Verify Success!"}));
}

}  // namespace tevra::test
