#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "board/testing/recording_message_boxes.h"
#include "table/factory.h"
#include "ui/form1.h"

namespace tevra::test {

// Pair k Long in a factory table: both slots hold a long capcode (2101249).
inline PagerTable withLongPair(int k, PagerTable t = factoryImage()) {
    const std::size_t a = 176 + 8 * static_cast<std::size_t>(k);
    const std::uint8_t first[] = {0x40, 0x00, 0x01};
    const std::uint8_t second[] = {0x5F, 0xFF, 0xFE};
    for (std::size_t i = 0; i < 3; ++i) {
        t[a + 1 + i] = first[i];
        t[a + 5 + i] = second[i];
    }
    return t;
}

using RecordingBoxes = RecordingMessageBoxes;

// A loaded main window, shown and active so that focus moves as it would for a technician.
class Form1Fixture : public ::testing::Test {
  protected:
    RecordingBoxes boxes;
    std::unique_ptr<Form1> form;

    void SetUp() override { open(PortKind::Usb); }

    void open(PortKind kind) {
        form = std::make_unique<Form1>(kind, boxes);
        form->load();
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Loads `t` into the window the way a pager read does.
    void loadTable(const PagerTable& t) {
        form->table() = t;
        form->reloadWindow();
    }

    // Types `text` into capcode entry `slot` and leaves it for the background.
    void enterCapcode(int slot, const QString& text) {
        QLineEdit* e = form->txtAddr(slot);
        e->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        QTest::keyClicks(e, text);
        form->picTabBack()->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }

    QString text(const QString& name) const {
        if (auto* l = form->ctl<QLabel>(name)) return l->text();
        if (auto* e = form->ctl<QLineEdit>(name)) return e->text();
        if (auto* c = form->ctl<QComboBox>(name)) return c->currentText();
        return {};
    }
};

}  // namespace tevra::test
