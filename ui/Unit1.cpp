#include "Unit1.h"

#include "LookForDevice.h"
#include "Unit2.h"
#include "UpgradeController.h"
#include "form_layout.h"
#include "message_boxes.h"
#include "program_texts.h"

namespace ui {

TForm1* Form1 = nullptr;

namespace {

using forms::ControlKind;

constexpr forms::ControlSpec kForm1Controls[] = {
    {.kind = ControlKind::Label,
     .name = "Label1",
     .left = 24,
     .top = 190,
     .width = 289,
     .height = 13,
     .autoSize = false},
    {.kind = ControlKind::PushButton,
     .name = "Button1",
     .left = 296,
     .top = 128,
     .width = 129,
     .height = 41,
     .tabOrder = 0,
     .caption = "Upgrade",
     .enabled = false,
     .onClick = "Button1Click"},
    {.kind = ControlKind::PushButton,
     .name = "Button2",
     .left = 408,
     .top = 24,
     .width = 65,
     .height = 25,
     .tabOrder = 1,
     .caption = "About",
     .onClick = "Button2Click"},
    // Lies wholly outside the 509 x 211 client area: never seen.
    {.kind = ControlKind::PageFetcher,
     .name = "WebBrowser1",
     .left = 512,
     .top = 234,
     .width = 300,
     .height = 150,
     .tabOrder = 2},
    {.kind = ControlKind::PushButton,
     .name = "Button3",
     .left = 88,
     .top = 128,
     .width = 137,
     .height = 41,
     .tabOrder = 3,
     .caption = "Look for Device",
     .onClick = "Button3Click"},
};

constexpr forms::FormLayout kForm1Layout = {
    .name = "Form1",
    .caption = kProgramCaption,
    .clientWidth = 509,
    .clientHeight = 211,
    .frame = forms::FrameKind::FixedDialog,
    .colour = forms::ColourRole::ButtonFace,
    .font = {"MS Sans Serif", -11},
    .controls = kForm1Controls,
    .onCreate = "FormCreate",
};

}  // namespace

TForm1::TForm1(const FormServices& services)
    : Window(kForm1Layout, Handlers(this)), services_(services) {
    Label1 = &Find<forms::Label>("Label1");
    Button1 = &Find<forms::Button>("Button1");
    Button2 = &Find<forms::Button>("Button2");
    WebBrowser1 = &Find<forms::PageFetcher>("WebBrowser1");
    Button3 = &Find<forms::Button>("Button3");
    workflow::BindUserInterface(this);
    RunCreateHandler();
}

TForm1::~TForm1() { workflow::BindUserInterface(nullptr); }

forms::HandlerTable TForm1::Handlers(TForm1* form) {
    return {
        {"FormCreate", [form] { form->FormCreate(); }},
        {"Button1Click", [form] { form->Button1Click(); }},
        {"Button2Click", [form] { form->Button2Click(); }},
        {"Button3Click", [form] { form->Button3Click(); }},
    };
}

void TForm1::FormCreate() {
    CentreOnScreen();
    // Fetched unseen at every start; the result is never looked at.
    WebBrowser1->Navigate(services_.pageScheme + services_.makerHost + kMakerPagePath);
}

void TForm1::Button1Click() { workflow::UpgradeController(); }

void TForm1::Button2Click() {
    Form2->Show();
    Hide();
}

void TForm1::Button3Click() { workflow::LookForDevice(); }

void TForm1::ShowInformation(const std::string& message) { forms::ShowInformationBox(message); }

void TForm1::SetStatusText(const std::string& text) { Label1->SetCaption(text); }

void TForm1::SetUpgradeEnabled(bool enabled) { Button1->SetEnabled(enabled); }

bool TForm1::EndRequested() const { return forms::EndRequested(); }

void TForm1::ShowGuidance(const workflow::Guidance& guidance) {
    const std::string text = workflow::GuidanceText(guidance);
    // A program asked to end closes its boxes and goes: nothing more to say.
    if (text.empty() || EndRequested()) return;
    forms::ShowGuidanceBox(text);
}

}  // namespace ui
