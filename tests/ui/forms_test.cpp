// The window API over Qt: building from a layout, screen centring and
// message boxes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <array>
#include <stdexcept>
#include <string_view>

#include "common/test_form.h"
#include "focus_chain.h"
#include "hidden_page_fetcher.h"
#include "message_boxes.h"
#include "qt_controls.h"
#include "recording_boxes.h"
#include "screen_centring.h"
#include "window.h"

namespace {

using forms::ControlKind;
using forms::ControlSpec;
using forms::FormLayout;
using testing_support::Counters;
using testing_support::Q;
using testing_support::RecordingBoxes;

// The widget of `window`'s control `name`, as T.
template <class T = QWidget>
T& W(const forms::Window& window, std::string_view name) {
    return forms::qt::Widget<T>(window.FindControl(name));
}

// --- screen centring ------------------------------------------------------

struct CentringCase {
    forms::Size screen;
    forms::Size outer;
    forms::Point expected;
};

TEST(ScreenCentring, LeftAndTopAreHalfTheSpareRoomTruncatedTowardZero) {
    const CentringCase cases[] = {
        {{1920, 1080}, {515, 240}, {702, 420}},  // odd difference 1405 rounds down
        {{1920, 1080}, {1925, 240}, {-2, 420}},  // 5 px too wide: -2, not -3
        {{1920, 1080}, {515, 1083}, {702, -1}},  // 3 px too tall: -1, not -2
        {{1920, 1080}, {1920, 1080}, {0, 0}},   {{800, 600}, {474, 286}, {163, 157}},
    };
    for (const auto& c : cases) {
        const forms::Point got = forms::CentredPosition(c.screen, c.outer);
        EXPECT_EQ(got, c.expected)
            << c.outer.width << "x" << c.outer.height << " on " << c.screen.width << "x"
            << c.screen.height << ": got " << got.x << "," << got.y;
    }
}

// --- the builder ------------------------------------------------------------

constexpr std::array<std::string_view, 3> kMemoLines = {"first line ", "", "third <b>line</b>"};

// Markup in the memo and a mnemonic on Button2 show that neither is
// interpreted nor lost.
constexpr testing_support::TestFormText kText = {
    .caption = "A test window",
    .fontFamily = "DejaVu Sans",
    .otherCaption = "&Other",
    .memoLines = kMemoLines,
};
constexpr auto kControls = testing_support::TestFormControls(kText);
constexpr FormLayout kLayout = testing_support::TestFormLayout(kControls, kText);

TEST(ScreenCentring, PlacesTheWindowByThePrimaryScreen) {
    forms::Window window(kLayout,
                         {{"FormCreate", [] {}}, {"Button1Click", [] {}}, {"Button2Click", [] {}}});
    window.CentreOnScreen();
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(forms::PrimaryScreenSize(), (forms::Size{screen.width(), screen.height()}));
    const QSize outer = Q(&window)->frameGeometry().size();
    const forms::Point centred =
        forms::CentredPosition({screen.width(), screen.height()}, {outer.width(), outer.height()});
    EXPECT_EQ(Q(&window)->pos(), QPoint(centred.x, centred.y));
}

TEST(FormBuilder, BuildsEveryControlWhereTheLayoutPutsIt) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    const QWidget& widget = *Q(&window);

    EXPECT_EQ(widget.objectName(), "TestForm");
    EXPECT_EQ(widget.windowTitle(), "A test window");
    EXPECT_EQ(widget.size(), QSize(300, 180));
    EXPECT_FALSE(window.Visible()) << "built hidden";
    EXPECT_EQ(widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 5);
    for (const ControlSpec& spec : kControls) {
        const QWidget& control = W(window, spec.name);
        EXPECT_EQ(control.parentWidget(), &widget) << spec.name;
        EXPECT_EQ(control.geometry(), QRect(spec.left, spec.top, spec.width, spec.height))
            << spec.name;
        EXPECT_EQ(control.isEnabled(), spec.enabled) << spec.name;
        EXPECT_EQ(window.FindControl(spec.name).Enabled(), spec.enabled) << spec.name;
    }
    EXPECT_EQ(W<QPushButton>(window, "Button1").text(), "Go");
    EXPECT_EQ(W<QPushButton>(window, "Button2").text(), "&Other");
    EXPECT_TRUE(window.Find<forms::Label>("Label1").Caption().empty());
    EXPECT_NO_THROW(window.Find<forms::Button>("Button1"));
    EXPECT_NO_THROW(window.Find<forms::Memo>("Memo1"));
    EXPECT_NO_THROW(W<web::HiddenPageFetcher>(window, "Fetcher1"));
    EXPECT_NO_THROW(window.Find<forms::PageFetcher>("Fetcher1"));
    EXPECT_THROW(window.Find<forms::Label>("Button1"), forms::LayoutError);
    EXPECT_THROW(window.FindControl("Button9"), forms::LayoutError);
    EXPECT_EQ(counters.created, 0) << "the create handler runs only when the form asks";
}

TEST(FormBuilder, LabelCaptionIsPlainText) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    auto& label = window.Find<forms::Label>("Label1");
    label.SetCaption("54464 <b>x</b> \xc3\xa9");
    EXPECT_EQ(label.Caption(), "54464 <b>x</b> \xc3\xa9");
    EXPECT_EQ(W<QLabel>(window, "Label1").text(), QString::fromUtf8("54464 <b>x</b> \xc3\xa9"));
    EXPECT_EQ(W<QLabel>(window, "Label1").textFormat(), Qt::PlainText);
    EXPECT_EQ(W(window, "Label1").geometry(), QRect(10, 150, 120, 13)) << "no automatic size";
}

TEST(FormBuilder, MemoKeepsItsLinesExactlyWrappedWithoutScrollBars) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    const auto& memo = W<QPlainTextEdit>(window, "Memo1");
    EXPECT_EQ(memo.toPlainText(), "first line \n\nthird <b>line</b>");
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo.isReadOnly());
}

TEST(FormBuilder, TabOrderFollowsTheTableNotTheCreationOrder) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    EXPECT_EQ(testing_support::ControlFocusChain(*Q(&window),
                                                 {"Button1", "Button2", "Memo1", "Fetcher1"}),
              (QStringList{"Memo1", "Button1", "Button2", "Fetcher1"}));
    // Tab goes round the controls that take focus, in that order; the
    // disabled Button1 and the hidden fetcher are passed by, and the memo
    // hands Tab on instead of typing it.
    const QString memoText = W<QPlainTextEdit>(window, "Memo1").toPlainText();
    EXPECT_EQ(testing_support::TabVisits(*Q(&window), W(window, "Memo1"), 2),
              (QStringList{"Memo1", "Button2", "Memo1"}));
    EXPECT_EQ(W<QPlainTextEdit>(window, "Memo1").toPlainText(), memoText);
    EXPECT_EQ(W(window, "Label1").focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(W(window, "Fetcher1").focusPolicy(), Qt::NoFocus);
}

TEST(FormBuilder, ClicksReachTheNamedHandlerOnlyWhenEnabled) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    W<QPushButton>(window, "Button2").click();
    W<QPushButton>(window, "Button2").click();
    W<QPushButton>(window, "Button1").click();  // disabled
    EXPECT_EQ(counters.button2, 2);
    EXPECT_EQ(counters.button1, 0);
    window.Find<forms::Button>("Button1").SetEnabled(true);
    EXPECT_TRUE(W(window, "Button1").isEnabled());
    W<QPushButton>(window, "Button1").click();
    EXPECT_EQ(counters.button1, 1);
}

TEST(FormBuilder, FontAndColourComeFromTheLayout) {
    Counters counters;
    forms::Window window(kLayout, counters.Table());
    const QWidget& widget = *Q(&window);
    EXPECT_EQ(widget.font().pixelSize(), 11);
    EXPECT_EQ(widget.font().family(), "DejaVu Sans");
    EXPECT_EQ(W(window, "Button1").font().pixelSize(), 11);
    EXPECT_EQ(widget.palette().color(QPalette::Window), widget.palette().color(QPalette::Button));
}

TEST(FormBuilder, FrameKindsGiveTheirCaptionBarButtons) {
    const Qt::WindowFlags fixed = forms::qt::FrameFlags(forms::FrameKind::FixedDialog);
    EXPECT_TRUE(fixed.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(fixed.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(fixed.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(fixed.testFlag(Qt::WindowMaximizeButtonHint));

    const Qt::WindowFlags sizeable = forms::qt::FrameFlags(forms::FrameKind::Sizeable);
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowMaximizeButtonHint));

    Counters counters;
    forms::Window fixedWindow(kLayout, counters.Table());
    EXPECT_EQ(Q(&fixedWindow)->windowFlags(), fixed);
    EXPECT_EQ(Q(&fixedWindow)->minimumSize(), Q(&fixedWindow)->maximumSize());

    FormLayout sizeableLayout = kLayout;
    sizeableLayout.frame = forms::FrameKind::Sizeable;
    forms::Window sizeableWindow(sizeableLayout, counters.Table());
    EXPECT_EQ(Q(&sizeableWindow)->windowFlags(), sizeable);
    EXPECT_EQ(Q(&sizeableWindow)->size(), QSize(300, 180));
    EXPECT_NE(Q(&sizeableWindow)->minimumSize(), Q(&sizeableWindow)->maximumSize());
}

TEST(FormBuilder, LayoutErrorsStopTheBuildBeforeAnyControlExists) {
    struct Case {
        const char* what;
        forms::HandlerTable handlers;
        std::string expectedInMessage;
    };
    Counters counters;
    auto without = [&](std::string_view name) {
        forms::HandlerTable table = counters.Table();
        std::erase_if(table, [name](const auto& entry) { return entry.name == name; });
        return table;
    };
    forms::HandlerTable emptyHandler = counters.Table();
    emptyHandler[1].handler = nullptr;
    const Case cases[] = {
        {"missing click handler", without("Button1Click"), "Button1Click"},
        {"missing create handler", without("FormCreate"), "FormCreate"},
        {"empty handler function", emptyHandler, "Button2Click"},
    };
    for (const Case& c : cases) {
        const auto windowsBefore = QApplication::allWidgets().size();
        try {
            forms::Window window(kLayout, c.handlers);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const forms::LayoutError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expectedInMessage), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find("TestForm"), std::string::npos) << c.what;
        }
        EXPECT_EQ(QApplication::allWidgets().size(), windowsBefore) << c.what;
    }
}

TEST(FormBuilder, RejectsRepeatedNamesAndTabOrders) {
    const ControlSpec repeatedName[] = {
        {.kind = ControlKind::Label,
         .name = "Label1",
         .left = 0,
         .top = 0,
         .width = 1,
         .height = 1},
        {.kind = ControlKind::Label,
         .name = "Label1",
         .left = 0,
         .top = 0,
         .width = 1,
         .height = 1},
    };
    const ControlSpec repeatedTab[] = {
        {.kind = ControlKind::Memo,
         .name = "Memo1",
         .left = 0,
         .top = 0,
         .width = 1,
         .height = 1,
         .tabOrder = 0},
        {.kind = ControlKind::Memo,
         .name = "Memo2",
         .left = 0,
         .top = 0,
         .width = 1,
         .height = 1,
         .tabOrder = 0},
    };
    const ControlSpec clickOnLabel[] = {
        {.kind = ControlKind::Label,
         .name = "Label1",
         .left = 0,
         .top = 0,
         .width = 1,
         .height = 1,
         .onClick = "FormCreate"},
    };
    Counters counters;
    for (std::span<const ControlSpec> controls :
         {std::span<const ControlSpec>(repeatedName), std::span<const ControlSpec>(repeatedTab),
          std::span<const ControlSpec>(clickOnLabel)}) {
        FormLayout layout = kLayout;
        layout.controls = controls;
        EXPECT_THROW(forms::Window(layout, counters.Table()), forms::LayoutError);
    }
    FormLayout cellHeight = kLayout;
    cellHeight.font.height = 13;
    EXPECT_THROW(forms::Window(cellHeight, counters.Table()), forms::LayoutError);
}

TEST(FormBuilder, ClosingHidesTheWindowThenRunsItsCloseHandler) {
    Counters counters;
    std::vector<std::string> seen;
    forms::HandlerTable handlers = counters.Table();
    FormLayout layout = kLayout;
    layout.onClose = "FormClose";
    forms::Window* closing = nullptr;
    handlers.push_back(
        {"FormClose",
         [&] { seen.push_back(closing->Visible() ? "closed while visible" : "closed, hidden"); }});
    forms::Window window(layout, handlers);
    closing = &window;
    window.Show();
    EXPECT_TRUE(Q(&window)->close()) << "the close box";
    window.Show();
    window.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"closed, hidden", "closed, hidden"}));
    EXPECT_FALSE(window.Visible());
    EXPECT_NO_THROW(window.FindControl("Label1")) << "closed, not destroyed";

    layout.onClose = "NoSuchHandler";
    EXPECT_THROW(forms::Window(layout, handlers), forms::LayoutError);
}

TEST(FormBuilder, AnErrorEscapingTheCreateHandlerIsReportedAndCreationGoesOn) {
    RecordingBoxes boxes;
    Counters counters;
    forms::HandlerTable handlers = counters.Table();
    handlers.back().handler = [] { throw std::runtime_error("Cannot navigate to 'x'"); };
    forms::Window window(kLayout, handlers);
    EXPECT_TRUE(boxes.boxes.empty()) << "not run while building";
    EXPECT_NO_THROW(window.RunCreateHandler());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0], (forms::Box{forms::ApplicationTitle(), forms::BoxIcon::Error,
                                          "Cannot navigate to 'x'"}));
}

// --- message boxes ------------------------------------------------------------

TEST(MessageBoxes, EachKindHasItsCaptionAndIcon) {
    RecordingBoxes boxes;
    forms::ShowInformationBox("Upgraded");
    forms::ShowErrorBox("FT_EE_Program - EEPROM write failed...");
    forms::ShowToolkitErrorBox("Cannot navigate");
    const std::string title = QCoreApplication::applicationName().toStdString();
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(forms::ApplicationTitle(), title);
    const std::vector<forms::Box> expected = {
        {title, forms::BoxIcon::None, "Upgraded"},
        {"Error", forms::BoxIcon::Error, "FT_EE_Program - EEPROM write failed..."},
        {title, forms::BoxIcon::Error, "Cannot navigate"},
    };
    EXPECT_EQ(boxes.boxes, expected);
}

TEST(MessageBoxes, TheRealBoxIsModalWithOneOkAndPlainText) {
    struct Case {
        forms::BoxIcon icon;
        QMessageBox::Icon expected;
    };
    for (const Case c : {Case{forms::BoxIcon::None, QMessageBox::NoIcon},
                         Case{forms::BoxIcon::Error, QMessageBox::Critical}}) {
        auto box = forms::qt::MakeMessageBox({"Caption", c.icon, "Found Controller: <b>x</b>"});
        EXPECT_EQ(box->windowTitle(), "Caption");
        EXPECT_EQ(box->icon(), c.expected);
        EXPECT_EQ(box->text(), "Found Controller: <b>x</b>");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    }
}

TEST(MessageBoxes, TheRealPresenterWaitsUntilTheBoxIsDismissed) {
    QString seenTitle;
    QMessageBox::Icon seenIcon = QMessageBox::Information;
    int polls = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        ++polls;
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        seenTitle = box->windowTitle();
        seenIcon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    forms::ToolkitBoxPresenter().Present(
        {"Error", forms::BoxIcon::Error, "GetFTDeviceCount - Other error ..."});
    answer.stop();
    EXPECT_EQ(seenTitle, "Error");
    EXPECT_EQ(seenIcon, QMessageBox::Critical);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
