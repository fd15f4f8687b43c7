#include <array>

#include "message_boxes.h"
#include "win32_native.h"

namespace forms {
namespace {

win32::MessageBoxFunction messageBox = nullptr;

class MessageBoxPresenter final : public BoxPresenter {
public:
    void Present(const Box& box) override {
        const win32::MessageBoxCall call = win32::MessageBoxCallFor(box);
        const win32::MessageBoxFunction show = messageBox != nullptr ? messageBox : MessageBoxW;
        (void)show(call.owner, call.text.c_str(), call.caption.c_str(), call.type);
    }
};

}  // namespace

void win32::SetMessageBoxFunction(MessageBoxFunction function) { messageBox = function; }

win32::MessageBoxCall win32::MessageBoxCallFor(const Box& box) {
    // Owned by the window the user is working in, as the toolkit's boxes
    // are; with none active, modal to every window of the program.
    const HWND owner = GetActiveWindow();
    UINT type = MB_OK | (box.icon == BoxIcon::Error ? MB_ICONERROR : 0u);
    if (owner == nullptr) type |= MB_TASKMODAL;
    return {owner, Wide(box.text), Wide(box.caption), type};
}

BoxPresenter& ToolkitBoxPresenter() {
    static MessageBoxPresenter messageBoxes;
    return messageBoxes;
}

std::string ApplicationTitle() {
    // The program file's name without its extension.
    std::array<wchar_t, MAX_PATH> path{};
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), path.size());
    std::wstring name(path.data(), length);
    name.erase(0, name.find_last_of(L"\\/") + 1);
    if (const auto dot = name.find_last_of(L'.'); dot != std::wstring::npos) name.erase(dot);
    return win32::Utf8(name);
}

}  // namespace forms
