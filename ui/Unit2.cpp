#include "Unit2.h"

#include "Unit1.h"
#include "form_layout.h"
#include "program_texts.h"

namespace ui {

TForm2* Form2 = nullptr;

namespace {

using forms::ControlKind;

constexpr forms::ControlSpec kForm2Controls[] = {
    {.kind = ControlKind::PushButton,
     .name = "Button1",
     .left = 168,
     .top = 200,
     .width = 75,
     .height = 25,
     .tabOrder = 0,
     .caption = "OK",
     .onClick = "Button1Click"},
    {.kind = ControlKind::PushButton,
     .name = "Button2",
     .left = 304,
     .top = 200,
     .width = 123,
     .height = 25,
     .tabOrder = 1,
     .caption = kMakerName,
     .onClick = "Button2Click"},
    {.kind = ControlKind::Memo,
     .name = "Memo1",
     .left = 80,
     .top = 24,
     .width = 305,
     .height = 137,
     .tabOrder = 2,
     .lines = kAboutLines,
     .wordWrap = true,
     .scrollBars = false},
};

constexpr forms::FormLayout kForm2Layout = {
    .name = "Form2",
    .caption = "About",
    .clientWidth = 458,
    .clientHeight = 247,
    .frame = forms::FrameKind::Sizeable,
    .colour = forms::ColourRole::ButtonFace,
    .font = {"Tahoma", -11},
    .controls = kForm2Controls,
    .onCreate = "FormCreate",
    .onClose = "FormClose",
};

}  // namespace

TForm2::TForm2(const FormServices& services)
    : Window(kForm2Layout, Handlers(this)), services_(services) {
    Button1 = &Find<forms::Button>("Button1");
    Button2 = &Find<forms::Button>("Button2");
    Memo1 = &Find<forms::Memo>("Memo1");
    RunCreateHandler();
}

forms::HandlerTable TForm2::Handlers(TForm2* form) {
    return {
        {"FormCreate", [form] { form->FormCreate(); }},
        {"FormClose", [form] { form->FormClose(); }},
        {"Button1Click", [form] { form->Button1Click(); }},
        {"Button2Click", [form] { form->Button2Click(); }},
    };
}

void TForm2::FormCreate() { CentreOnScreen(); }

void TForm2::FormClose() { Button1Click(); }

void TForm2::Button1Click() {
    Hide();
    Form1->Show();
}

void TForm2::Button2Click() {
    // Asked again at every press; whether a browser came up is not reported.
    (void)services_.openUrl(*this, "https://" + services_.makerHost);
}

}  // namespace ui
