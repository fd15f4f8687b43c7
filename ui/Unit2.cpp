#include "Unit2.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <array>
#include <string_view>

#include "Unit1.h"
#include "form_layout.h"
#include "screen_centring.h"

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
};

}  // namespace

TForm2::TForm2(const FormServices& services) : services_(services) {
    const forms::HandlerTable handlers = Handlers();
    forms::BuildForm(*this, kForm2Layout, handlers);
    Button1 = &forms::FindControl<QPushButton>(*this, "Button1");
    Button2 = &forms::FindControl<QPushButton>(*this, "Button2");
    Memo1 = &forms::FindControl<QPlainTextEdit>(*this, "Memo1");
    forms::RunCreateHandler(kForm2Layout, handlers);
}

forms::HandlerTable TForm2::Handlers() {
    return {
        {"FormCreate", [this] { FormCreate(); }},
        {"Button1Click", [this] { Button1Click(); }},
        {"Button2Click", [this] { Button2Click(); }},
    };
}

void TForm2::FormCreate() { forms::CentreOnPrimaryScreen(*this); }

void TForm2::Button1Click() {
    hide();
    Form1->show();
}

void TForm2::Button2Click() {
    // Asked again at every press; whether a browser came up is not reported.
    (void)services_.openUrl(QUrl(QStringLiteral("https://") + services_.makerHost));
}

void TForm2::closeEvent(QCloseEvent* event) {
    event->accept();
    Button1Click();
}

}  // namespace ui
