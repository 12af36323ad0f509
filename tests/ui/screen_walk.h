#pragma once

// What the technician sees and clicks: the widget at a point of the window, as Qt's own hit
// testing finds it, and clicks delivered to the window at coordinates.
#include <QApplication>
#include <QHash>
#include <QTest>
#include <QWindow>

#include <string>
#include <utility>
#include <vector>

#include "ui/form1.h"

namespace tevra::test {

// The part of `w` that its containers leave visible, in window coordinates.
inline QRect visiblePart(const QWidget* w, const QWidget* window) {
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget()) {
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    }
    return r;
}

inline bool isOrContains(const QWidget* outer, const QWidget* w) {
    return w && (w == outer || outer->isAncestorOf(w));
}

// A visible control whose visible centre is taken by something else.
struct Obstruction {
    std::string control;
    std::string hit;  // the control (or other widget) found there
};

// Walks every visible control of the window's control table and checks that the widget at the
// centre of its visible part is that control or a child of it, unless the table names the one
// found there among the covers of the control or of one of its containers.
inline std::vector<Obstruction> walkControls(const Form1& form) {
    QHash<const QWidget*, const ControlSpec*> specOf;
    for (const ControlSpec& s : form.controlSpecs()) specOf.insert(form.control(s.name()), &s);

    auto coveredOnPurpose = [&](const QWidget* w, const QWidget* hit) {
        for (const QWidget* x = w; x && x != &form; x = x->parentWidget()) {
            const ControlSpec* s = specOf.value(x);
            if (!s) continue;
            for (const QString& cover : s->coveredBy) {
                if (isOrContains(form.control(cover), hit)) return true;
            }
        }
        return false;
    };

    std::vector<Obstruction> found;
    for (const ControlSpec& s : form.controlSpecs()) {
        const QWidget* w = form.control(s.name());
        if (!w->isVisible()) continue;
        const QRect part = visiblePart(w, &form);
        if (part.isEmpty()) continue;  // scrolled out of the capcode list
        const QWidget* hit = form.childAt(part.center());
        if (isOrContains(w, hit) || coveredOnPurpose(w, hit)) continue;
        std::string hitName = "nothing";
        for (const QWidget* x = hit; x; x = x->parentWidget()) {
            if (const ControlSpec* hs = specOf.value(x)) {
                hitName = hs->name().toStdString();
                break;
            }
        }
        found.push_back({s.name().toStdString(), hitName});
    }
    return found;
}

// Visible controls of one container whose rectangles overlap, though neither is named among the
// other's covers.
inline std::vector<std::pair<std::string, std::string>> overlappingControls(const Form1& form) {
    std::vector<std::pair<std::string, std::string>> found;
    const auto& specs = form.controlSpecs();
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const QWidget* a = form.control(specs[i].name());
        if (!a->isVisible()) continue;
        for (std::size_t j = i + 1; j < specs.size(); ++j) {
            const QWidget* b = form.control(specs[j].name());
            if (b->parentWidget() != a->parentWidget() || !b->isVisible()) continue;
            // Controls designed edge to edge may share a pixel after rounding.
            const QRect both = a->geometry() & b->geometry();
            if (both.width() <= 1 || both.height() <= 1) continue;
            if (specs[i].coveredBy.contains(specs[j].name()) ||
                specs[j].coveredBy.contains(specs[i].name())) {
                continue;
            }
            found.emplace_back(specs[i].name().toStdString(), specs[j].name().toStdString());
        }
    }
    return found;
}

inline std::ostream& operator<<(std::ostream& os, const Obstruction& o) {
    return os << o.control << " under " << o.hit;
}

// The window-coordinate centre of the visible part of control `name`.
inline QPoint centreOf(const Form1& form, const QString& name) {
    return visiblePart(form.control(name), &form).center();
}

// A left click at a point of the window: Qt finds the widget there, as for the mouse.
inline void clickAt(Form1& form, QPoint at) {
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    QApplication::processEvents();
}

}  // namespace tevra::test
