#include "Unit2.h"

#include <array>
#include <string_view>

#include "Unit1.h"
#include "form_layout.h"

namespace ui {

TForm2* Form2 = nullptr;

namespace {

using forms::ControlKind;

constexpr std::array<std::string_view, 9> kMemo1Lines = {
    "Thermaport",
    "This program updates the USB settings for Quorvex USB ",
    "Temperature controllers for use with Window 10. This",
    "program is used on an older system that has USB drivers",
    "installed and communicates with the controller. Once this",
    "program is run, the controller can be used on old and new",
    "computers.",
    "",
    "Version 1.0  Copyright (c) 2026 Quorvex",
};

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
     .caption = "Quorvex",
     .onClick = "Button2Click"},
    {.kind = ControlKind::Memo,
     .name = "Memo1",
     .left = 80,
     .top = 24,
     .width = 305,
     .height = 137,
     .tabOrder = 2,
     .lines = kMemo1Lines,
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
