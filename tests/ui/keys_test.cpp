// Keys on a focused push button, as on the system the windows were designed
// for: Space, Return and the keypad's Enter each click it once, in both
// windows.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "program_fixture.h"
#include "qt_controls.h"

namespace {

using testing_support::Q;

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class ButtonKeys : public testing_support::ProgramFixture,
                   public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ButtonKeys, ClickTheFocusedButtonOnce) {
    Start();
    ui::Form1->Button1->SetEnabled(true);  // as after a device was found
    const std::pair<const char*, const forms::Button*> buttons[] = {
        {"Form1.Button1", ui::Form1->Button1}, {"Form1.Button2", ui::Form1->Button2},
        {"Form1.Button3", ui::Form1->Button3}, {"Form2.Button1", ui::Form2->Button1},
        {"Form2.Button2", ui::Form2->Button2},
    };
    for (const auto& [name, button] : buttons) {
        QPushButton* widget = Q<QPushButton>(button);
        widget->setFocus(Qt::TabFocusReason);
        QSignalSpy clicked(widget, &QPushButton::clicked);
        QTest::keyClick(widget, GetParam().key, GetParam().modifiers);
        EXPECT_EQ(clicked.count(), 1) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeys,
                         ::testing::Values(KeyCase{"Space", Qt::Key_Space, Qt::NoModifier},
                                           KeyCase{"Return", Qt::Key_Return, Qt::NoModifier},
                                           KeyCase{"Enter", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
