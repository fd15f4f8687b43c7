#include "message_boxes.h"

namespace forms {
namespace {

BoxPresenter* replacedPresenter = nullptr;

BoxPresenter& CurrentPresenter() {
    return replacedPresenter != nullptr ? *replacedPresenter : ToolkitBoxPresenter();
}

}  // namespace

void SetBoxPresenter(BoxPresenter* presenter) { replacedPresenter = presenter; }

void ShowInformationBox(const std::string& text) {
    CurrentPresenter().Present({ApplicationTitle(), BoxIcon::None, text});
}

void ShowErrorBox(const std::string& text) {
    CurrentPresenter().Present({"Error", BoxIcon::Error, text});
}

void ShowGuidanceBox(const std::string& text) {
    CurrentPresenter().Present({kGuidanceCaption, BoxIcon::None, text});
}

void ShowToolkitErrorBox(const std::string& text) {
    CurrentPresenter().Present({ApplicationTitle(), BoxIcon::Error, text});
}

}  // namespace forms
