// Both windows as built, against the design tables: caption, client size,
// frame, font, every control's kind, place, size, caption, enabled state and
// the tab order.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>

#include "focus_chain.h"
#include "hidden_page_fetcher.h"
#include "program_fixture.h"
#include "qt_controls.h"
#include "screen_centring.h"

namespace {

using testing_support::ProgramFixture;
using testing_support::Q;

// Starts the program through its fixture, reaches the Qt widgets behind the form controls with Q,
// and compares them with tables written out in the tests. Each table row is one ExpectedControl;
// ExpectControls checks the rows against the window's direct children and derives the expected tab
// order from them. Start() has to run before ui::Form1 or ui::Form2 is used. Separate tests press
// Tab to see where the focus really goes, since the tables also list stops that Tab passes by. The
// deferred cases turn a program-wide switch on before Start() and off again afterwards.
struct ExpectedControl {
    const char* name;
    std::function<bool(QWidget*)> isKind;
    const char* kind;
    QRect geometry;
    int tabOrder;  // -1: not a tab stop
    const char* caption;
    bool enabled;
};

// Makes a type test that can be stored in a table row. qobject_cast also accepts classes derived
// from T, so a subclass of the expected widget passes.
template <class T>
std::function<bool(QWidget*)> Is() {
    return [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; };
}

// Only labels and push buttons are read; other widgets give an empty string. A memo's row
// therefore says nothing about its text, which has tests of its own.
QString Caption(QWidget* control) {
    if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
    return {};
}

// Creation order, geometry, kind, caption, enabled state and tab order of the
// window's controls against `expected`.
void ExpectControls(const QWidget& window, const std::vector<ExpectedControl>& expected) {
    QStringList created;
    // Direct children only: a text edit brings inner widgets such as its viewport, which are not
    // controls of the form. Collecting all names also catches a control that no row mentions,
    // which the loop over the rows would miss.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        created << child->objectName();
    }
    QStringList expectedNames;
    std::vector<std::pair<int, QString>> stops;
    for (const ExpectedControl& e : expected) {
        expectedNames << e.name;
        if (e.tabOrder >= 0) stops.emplace_back(e.tabOrder, e.name);
        auto* control = window.findChild<QWidget*>(e.name, Qt::FindDirectChildrenOnly);
        // ASSERT returns from this helper only, so the calling test carries on, but the order
        // checks below are skipped.
        ASSERT_NE(control, nullptr) << e.name;
        EXPECT_TRUE(e.isKind(control)) << e.name << " is not a " << e.kind;
        EXPECT_EQ(control->geometry(), e.geometry) << e.name;
        EXPECT_EQ(Caption(control), QString::fromUtf8(e.caption)) << e.name;
        EXPECT_EQ(control->isEnabled(), e.enabled) << e.name;
    }
    EXPECT_EQ(created, expectedNames) << "controls in creation order";
    // Pairs sort by their tab number first, so rows may stand in creation order whatever their tab
    // order is.
    std::sort(stops.begin(), stops.end());
    QStringList tabOrder;
    for (const auto& stop : stops) tabOrder << stop.second;
    // Disabled controls count here as well: the main window's Button1 is disabled and still has to
    // come first in the chain.
    EXPECT_EQ(testing_support::ControlFocusChain(window, tabOrder), tabOrder);
}

// Uses the frame's outer size and the full screen, task bar area included. The result can be
// compared with pos(), which for a top-level window is also the corner of the frame.
QPoint Centred(const QWidget& window) {
    const QSize screen = QGuiApplication::primaryScreen()->size();
    const QSize outer = window.frameGeometry().size();
    const forms::Point centred =
        forms::CentredPosition({screen.width(), screen.height()}, {outer.width(), outer.height()});
    return {centred.x, centred.y};
}

// Adds nothing to the fixture; it gives these tests their suite name.
class Windows : public ProgramFixture {};

TEST_F(Windows, MainWindowMatchesItsTable) {
    Start();
    QWidget& form1 = *Q(ui::Form1);
    EXPECT_EQ(form1.windowTitle(), "Quorvex USB Temperature Controller Upgrade Utility");
    EXPECT_EQ(form1.size(), QSize(509, 211));
    // Equal minimum and maximum sizes are what keep the user from resizing the window; the About
    // window is checked for the opposite.
    EXPECT_EQ(form1.minimumSize(), QSize(509, 211)) << "fixed-size frame";
    EXPECT_EQ(form1.maximumSize(), QSize(509, 211)) << "fixed-size frame";
    EXPECT_EQ(form1.windowFlags(), forms::qt::FrameFlags(forms::FrameKind::FixedDialog));
    // This is the family asked for, not the one Qt found for it, so the check holds on systems
    // without that font.
    EXPECT_EQ(form1.font().family(), "MS Sans Serif");
    EXPECT_EQ(form1.font().pixelSize(), 11);
    EXPECT_EQ(form1.palette().color(QPalette::Window), form1.palette().color(QPalette::Button));
    EXPECT_EQ(form1.pos(), Centred(form1));

    ExpectControls(
        form1,
        {
            {"Label1", Is<QLabel>(), "label", {24, 190, 289, 13}, -1, "", true},
            {"Button1", Is<QPushButton>(), "button", {296, 128, 129, 41}, 0, "Upgrade", false},
            {"Button2", Is<QPushButton>(), "button", {408, 24, 65, 25}, 1, "About", true},
            {"WebBrowser1",
             Is<web::HiddenPageFetcher>(),
             "page fetcher",
             {512, 234, 300, 150},
             2,
             "",
             true},
            {"Button3",
             Is<QPushButton>(),
             "button",
             {88, 128, 137, 41},
             3,
             "Look for Device",
             true},
        });
    // The fetcher starts at 512, 234 while the client area ends at 509 x 211, so it lies past both
    // the right and the bottom edge.
    EXPECT_FALSE(QRect(0, 0, 509, 211).intersects(Q(ui::Form1->WebBrowser1)->geometry()))
        << "the page fetcher must lie wholly outside the client area";
}

TEST_F(Windows, MainWindowTabSkipsTheDisabledUpgradeAndTheHiddenFetcher) {
    Start();
    // From Button2 the next stop would be the fetcher, which is passed by for Button3; the order
    // then wraps past the disabled Button1 back to Button2.
    EXPECT_EQ(testing_support::TabVisits(*Q(ui::Form1), *Q(ui::Form1->Button2), 2),
              (QStringList{"Button2", "Button3", "Button2"}));
    ui::Form1->Button1->SetEnabled(true);
    EXPECT_EQ(testing_support::TabVisits(*Q(ui::Form1), *Q(ui::Form1->Button1), 3),
              (QStringList{"Button1", "Button2", "Button3", "Button1"}));
}

TEST_F(Windows, StatusLabelDoesNotSizeItself) {
    Start();
    ui::Form1->SetStatusText("54464");
    EXPECT_EQ(ui::Form1->Label1->Caption(), "54464");
    // The text is read both through the form's control and from the widget, so a caption that was
    // stored but not passed on would be noticed.
    EXPECT_EQ(Q<QLabel>(ui::Form1->Label1)->text(), "54464");
    EXPECT_EQ(Q(ui::Form1->Label1)->geometry(), QRect(24, 190, 289, 13));
}

TEST_F(Windows, AboutWindowMatchesItsTable) {
    Start();
    QWidget& form2 = *Q(ui::Form2);
    EXPECT_FALSE(form2.isVisible()) << "created hidden";
    EXPECT_EQ(form2.windowTitle(), "About");
    EXPECT_EQ(form2.size(), QSize(458, 247));
    // A fixed window has the two sizes equal, so a difference shows that the user can resize this
    // one.
    EXPECT_NE(form2.minimumSize(), form2.maximumSize()) << "resizable frame";
    EXPECT_EQ(form2.windowFlags(), forms::qt::FrameFlags(forms::FrameKind::Sizeable));
    EXPECT_EQ(form2.font().family(), "Tahoma");
    EXPECT_EQ(form2.font().pixelSize(), 11);
    EXPECT_EQ(form2.palette().color(QPalette::Window), form2.palette().color(QPalette::Button));
    EXPECT_EQ(form2.pos(), Centred(form2));

    ExpectControls(
        form2,
        {
            {"Button1", Is<QPushButton>(), "button", {168, 200, 75, 25}, 0, "OK", true},
            {"Button2", Is<QPushButton>(), "button", {304, 200, 123, 25}, 1, "Quorvex", true},
            {"Memo1", Is<QPlainTextEdit>(), "memo", {80, 24, 305, 137}, 2, "", true},
        });
}

TEST_F(Windows, AboutTextIsExactWrappedAndFitsWithoutScrolling) {
    Start();
    const QPlainTextEdit& memo = *Q<QPlainTextEdit>(ui::Form2->Memo1);
    const QStringList lines = memo.toPlainText().split('\n');
    // An ASSERT, because lines[8] is read below and would be out of range in a shorter text.
    ASSERT_EQ(lines.size(), 9);
    const QStringList fixed = {
        "Thermaport",
        "This program updates the USB settings for Quorvex USB ",
        "Temperature controllers for use with Window 10. This",
        "program is used on an older system that has USB drivers",
        "installed and communicates with the controller. Once this",
        "program is run, the controller can be used on old and new",
        "computers.",
        "",
    };
    // The first eight lines are compared exactly, including the trailing space after "USB" and the
    // blank eighth line. The ninth is checked by its start and one word.
    EXPECT_EQ(lines.mid(0, 8), fixed);
    EXPECT_TRUE(lines[8].startsWith("Version 1.0 ")) << lines[8].toStdString();
    EXPECT_TRUE(lines[8].contains("Quorvex")) << "the maker's copyright notice";
    EXPECT_FALSE(memo.isReadOnly());
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // With the font actually used, no line wraps and all nine fit the box:
    // nothing is cut off.
    ui::Form2->Show();
    // Lets the show and layout events run first; until the text has been laid out at its real
    // width, the line counts below would not tell whether anything wraps.
    QApplication::processEvents();
    int shownLines = 0;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.layout()->lineCount(), 1)
            << "wraps: \"" << block.text().toStdString() << "\" in "
            << QFontInfo(memo.font()).family().toStdString();
        shownLines += block.layout()->lineCount();
    }
    // Line heights plus the document margin at top and bottom. With a line spacing of 13 and a
    // margin of 4, nine lines need 9 * 13 + 2 * 4 = 125 pixels.
    const int textHeight = shownLines * memo.fontMetrics().lineSpacing() +
                           2 * static_cast<int>(memo.document()->documentMargin());
    EXPECT_LE(textHeight, memo.viewport()->height());
}

TEST_F(Windows, AboutWindowTabOrder) {
    Start();
    ui::Form2->Show();
    // The third stop shows that Tab leaves the memo for Button1, although a text edit can also
    // take Tab as input.
    EXPECT_EQ(testing_support::TabVisits(*Q(ui::Form2), *Q(ui::Form2->Button1), 3),
              (QStringList{"Button1", "Button2", "Memo1", "Button1"}));
}

// The program leaves the About text box to be built after the main window's
// first frame, or when the About window is shown if that comes first;
// either way the window ends up as its table says.
struct DeferredBuild {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    std::function<void()> trigger;
};

class DeferredAboutText : public ProgramFixture,
                          public ::testing::WithParamInterface<DeferredBuild> {
protected:
    // The switch has to be on before Start() builds the forms, so it is set here and not in the
    // test body.
    void SetUp() override {
        ProgramFixture::SetUp();
        forms::qt::SetDeferCostlyControls(true);
    }
    void TearDown() override {
        // The switch outlives the fixture; left on, it would make later tests in the same process
        // start with the memo unbuilt.
        forms::qt::SetDeferCostlyControls(false);
        ProgramFixture::TearDown();
    }
};

TEST_P(DeferredAboutText, IsBuiltAsItsTableSays) {
    Start();
    // Before the trigger the control has some other widget in the memo's place. Without this check
    // the test would also pass if nothing had been deferred.
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(ui::Form2->Memo1->native().widget), nullptr)
        << "built before the main window's first frame";
    GetParam().trigger();
    ui::Form2->Show();
    ExpectControls(
        *Q(ui::Form2),
        {
            {"Button1", Is<QPushButton>(), "button", {168, 200, 75, 25}, 0, "OK", true},
            {"Button2", Is<QPushButton>(), "button", {304, 200, 123, 25}, 1, "Quorvex", true},
            {"Memo1", Is<QPlainTextEdit>(), "memo", {80, 24, 305, 137}, 2, "", true},
        });
    const QPlainTextEdit& memo = *Q<QPlainTextEdit>(ui::Form2->Memo1);
    EXPECT_EQ(memo.toPlainText().split('\n').size(), 9);
    EXPECT_TRUE(memo.toPlainText().startsWith("Thermaport\n"));
    EXPECT_EQ(Q(ui::Form2)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 3)
        << "the stand-in is gone";
    // The late memo must also take over the place in the focus chain between Button2 and Button1,
    // not just the position on the form.
    EXPECT_EQ(testing_support::TabVisits(*Q(ui::Form2), *Q(ui::Form2->Button1), 3),
              (QStringList{"Button1", "Button2", "Memo1", "Button1"}));
}

// The first case builds the deferred controls by a direct call, without waiting for a frame. The
// second has an empty trigger, so the Show() that follows it in the test must do the building.
INSTANTIATE_TEST_SUITE_P(Builds, DeferredAboutText,
                         ::testing::Values(DeferredBuild{"AfterTheFirstFrame",
                                                         [] {
                                                             forms::qt::BuildDeferredControls();
                                                         }},
                                           DeferredBuild{"WhenShownFirst", [] {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
