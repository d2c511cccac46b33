#pragma once
// Where Tab takes the keyboard in a shown, active window: the names of the controls that get the
// focus, press by press, starting from the one that has it.
#include <QApplication>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace testing_support {

// The control the focus is in, by the name of the nearest named widget (a spin box's inner line
// edit counts as the spin box).
inline std::string focusedControl() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
        if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
            return w->objectName().toStdString();
    return {};
}

inline std::vector<std::string> tabStops(size_t presses) {
    std::vector<std::string> seen;
    for (size_t i = 0; i < presses; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(focusedControl());
    }
    return seen;
}

} // namespace testing_support
