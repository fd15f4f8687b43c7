// The window builder, screen centring and message boxes.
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

#include "focus_chain.h"
#include "form_builder.h"
#include "hidden_page_fetcher.h"
#include "message_boxes.h"
#include "recording_boxes.h"
#include "screen_centring.h"

namespace {

using forms::ControlKind;
using forms::ControlSpec;
using forms::FormLayout;
using testing_support::RecordingBoxes;

// --- screen centring ------------------------------------------------------

struct CentringCase {
    QSize screen;
    QSize outer;
    QPoint expected;
};

TEST(ScreenCentring, LeftAndTopAreHalfTheSpareRoomTruncatedTowardZero) {
    const CentringCase cases[] = {
        {{1920, 1080}, {515, 240}, {702, 420}},  // odd difference 1405 rounds down
        {{1920, 1080}, {1925, 240}, {-2, 420}},  // 5 px too wide: -2, not -3
        {{1920, 1080}, {515, 1083}, {702, -1}},  // 3 px too tall: -1, not -2
        {{1920, 1080}, {1920, 1080}, {0, 0}},   {{800, 600}, {474, 286}, {163, 157}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(forms::CentredPosition(c.screen, c.outer), c.expected)
            << c.outer.width() << "x" << c.outer.height() << " on " << c.screen.width() << "x"
            << c.screen.height();
    }
}

TEST(ScreenCentring, PlacesTheWindowByThePrimaryScreen) {
    QWidget window;
    window.resize(300, 100);
    forms::CentreOnPrimaryScreen(window);
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(window.pos(), forms::CentredPosition(screen, window.frameGeometry().size()));
}

// --- the builder ------------------------------------------------------------

constexpr std::array<std::string_view, 3> kMemoLines = {"first line ", "", "third <b>line</b>"};

constexpr ControlSpec kControls[] = {
    {.kind = ControlKind::Label,
     .name = "Label1",
     .left = 10,
     .top = 150,
     .width = 120,
     .height = 13},
    {.kind = ControlKind::PushButton,
     .name = "Button1",
     .left = 200,
     .top = 100,
     .width = 80,
     .height = 30,
     .tabOrder = 1,
     .caption = "Go",
     .enabled = false,
     .onClick = "Button1Click"},
    {.kind = ControlKind::PushButton,
     .name = "Button2",
     .left = 10,
     .top = 10,
     .width = 60,
     .height = 25,
     .tabOrder = 2,
     .caption = "&Other",
     .onClick = "Button2Click"},
    {.kind = ControlKind::Memo,
     .name = "Memo1",
     .left = 80,
     .top = 20,
     .width = 100,
     .height = 60,
     .tabOrder = 0,
     .lines = kMemoLines},
    {.kind = ControlKind::PageFetcher,
     .name = "Fetcher1",
     .left = 310,
     .top = 200,
     .width = 50,
     .height = 40,
     .tabOrder = 3},
};

constexpr FormLayout kLayout = {
    .name = "TestForm",
    .caption = "A test window",
    .clientWidth = 300,
    .clientHeight = 180,
    .frame = forms::FrameKind::FixedDialog,
    .colour = forms::ColourRole::ButtonFace,
    .font = {"DejaVu Sans", -11},
    .controls = kControls,
    .onCreate = "FormCreate",
};

struct Counters {
    int button1 = 0;
    int button2 = 0;
    int created = 0;
    forms::HandlerTable Table() {
        return {{"Button1Click", [this] { ++button1; }},
                {"Button2Click", [this] { ++button2; }},
                {"FormCreate", [this] { ++created; }}};
    }
};

TEST(FormBuilder, BuildsEveryControlWhereTheLayoutPutsIt) {
    QWidget window;
    Counters counters;
    forms::BuildForm(window, kLayout, counters.Table());

    EXPECT_EQ(window.objectName(), "TestForm");
    EXPECT_EQ(window.windowTitle(), "A test window");
    EXPECT_EQ(window.size(), QSize(300, 180));
    EXPECT_EQ(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 5);
    for (const ControlSpec& spec : kControls) {
        const QWidget& control = forms::FindControlWidget(window, spec.name);
        EXPECT_EQ(control.geometry(), QRect(spec.left, spec.top, spec.width, spec.height))
            << spec.name;
        EXPECT_EQ(control.isEnabled(), spec.enabled) << spec.name;
    }
    EXPECT_EQ(forms::FindControl<QPushButton>(window, "Button1").text(), "Go");
    EXPECT_EQ(forms::FindControl<QPushButton>(window, "Button2").text(), "&Other");
    EXPECT_TRUE(forms::FindControl<QLabel>(window, "Label1").text().isEmpty());
    EXPECT_NO_THROW(forms::FindControl<web::HiddenPageFetcher>(window, "Fetcher1"));
    EXPECT_THROW(forms::FindControl<QLabel>(window, "Button1"), forms::LayoutError);
    EXPECT_THROW(forms::FindControlWidget(window, "Button9"), forms::LayoutError);
    EXPECT_EQ(counters.created, 0) << "the create handler runs only when the form asks";
}

TEST(FormBuilder, MemoKeepsItsLinesExactlyWrappedWithoutScrollBars) {
    QWidget window;
    Counters counters;
    forms::BuildForm(window, kLayout, counters.Table());
    const auto& memo = forms::FindControl<QPlainTextEdit>(window, "Memo1");
    EXPECT_EQ(memo.toPlainText(), "first line \n\nthird <b>line</b>");
    EXPECT_EQ(memo.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo.isReadOnly());
}

TEST(FormBuilder, TabOrderFollowsTheTableNotTheCreationOrder) {
    QWidget window;
    Counters counters;
    forms::BuildForm(window, kLayout, counters.Table());
    EXPECT_EQ(
        testing_support::ControlFocusChain(window, {"Button1", "Button2", "Memo1", "Fetcher1"}),
        (QStringList{"Memo1", "Button1", "Button2", "Fetcher1"}));
    // Tab goes round the controls that take focus, in that order; the
    // disabled Button1 and the hidden fetcher are passed by, and the memo
    // hands Tab on instead of typing it.
    const QString memoText = forms::FindControl<QPlainTextEdit>(window, "Memo1").toPlainText();
    EXPECT_EQ(testing_support::TabVisits(window, forms::FindControlWidget(window, "Memo1"), 2),
              (QStringList{"Memo1", "Button2", "Memo1"}));
    EXPECT_EQ(forms::FindControl<QPlainTextEdit>(window, "Memo1").toPlainText(), memoText);
    EXPECT_EQ(forms::FindControlWidget(window, "Label1").focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(forms::FindControlWidget(window, "Fetcher1").focusPolicy(), Qt::NoFocus);
}

TEST(FormBuilder, ClicksReachTheNamedHandlerOnlyWhenEnabled) {
    QWidget window;
    Counters counters;
    forms::BuildForm(window, kLayout, counters.Table());
    forms::FindControl<QPushButton>(window, "Button2").click();
    forms::FindControl<QPushButton>(window, "Button2").click();
    forms::FindControl<QPushButton>(window, "Button1").click();  // disabled
    EXPECT_EQ(counters.button2, 2);
    EXPECT_EQ(counters.button1, 0);
    forms::FindControl<QPushButton>(window, "Button1").setEnabled(true);
    forms::FindControl<QPushButton>(window, "Button1").click();
    EXPECT_EQ(counters.button1, 1);
}

TEST(FormBuilder, FontAndColourComeFromTheLayout) {
    QWidget window;
    Counters counters;
    forms::BuildForm(window, kLayout, counters.Table());
    EXPECT_EQ(window.font().pixelSize(), 11);
    EXPECT_EQ(window.font().family(), "DejaVu Sans");
    EXPECT_EQ(forms::FindControlWidget(window, "Button1").font().pixelSize(), 11);
    EXPECT_EQ(window.palette().color(QPalette::Window), window.palette().color(QPalette::Button));
}

TEST(FormBuilder, FrameKindsGiveTheirCaptionBarButtons) {
    const Qt::WindowFlags fixed = forms::FrameFlags(forms::FrameKind::FixedDialog);
    EXPECT_TRUE(fixed.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(fixed.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(fixed.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(fixed.testFlag(Qt::WindowMaximizeButtonHint));

    const Qt::WindowFlags sizeable = forms::FrameFlags(forms::FrameKind::Sizeable);
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(sizeable.testFlag(Qt::WindowMaximizeButtonHint));

    QWidget fixedWindow;
    Counters counters;
    forms::BuildForm(fixedWindow, kLayout, counters.Table());
    EXPECT_EQ(fixedWindow.minimumSize(), fixedWindow.maximumSize());

    FormLayout sizeableLayout = kLayout;
    sizeableLayout.frame = forms::FrameKind::Sizeable;
    QWidget sizeableWindow;
    forms::BuildForm(sizeableWindow, sizeableLayout, counters.Table());
    EXPECT_EQ(sizeableWindow.size(), QSize(300, 180));
    EXPECT_NE(sizeableWindow.minimumSize(), sizeableWindow.maximumSize());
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
        QWidget window;
        try {
            forms::BuildForm(window, kLayout, c.handlers);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const forms::LayoutError& error) {
            EXPECT_NE(std::string(error.what()).find(c.expectedInMessage), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find("TestForm"), std::string::npos) << c.what;
        }
        EXPECT_TRUE(window.findChildren<QWidget*>().isEmpty()) << c.what;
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
        QWidget window;
        EXPECT_THROW(forms::BuildForm(window, layout, counters.Table()), forms::LayoutError);
    }
    FormLayout cellHeight = kLayout;
    cellHeight.font.height = 13;
    QWidget window;
    EXPECT_THROW(forms::BuildForm(window, cellHeight, counters.Table()), forms::LayoutError);
}

TEST(FormBuilder, AnErrorEscapingTheCreateHandlerIsReportedAndCreationGoesOn) {
    RecordingBoxes boxes;
    forms::HandlerTable handlers = {
        {"FormCreate", [] { throw std::runtime_error("Cannot navigate to 'x'"); }}};
    EXPECT_NO_THROW(forms::RunCreateHandler(kLayout, handlers));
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
    const QString title = QCoreApplication::applicationName();
    ASSERT_FALSE(title.isEmpty());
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
        auto box = forms::MakeMessageBox({"Caption", c.icon, "Found Controller: <b>x</b>"});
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
    forms::MessageBoxPresenter presenter;
    presenter.Present({"Error", forms::BoxIcon::Error, "GetFTDeviceCount - Other error ..."});
    answer.stop();
    EXPECT_EQ(seenTitle, "Error");
    EXPECT_EQ(seenIcon, QMessageBox::Critical);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
