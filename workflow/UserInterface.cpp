#include "UserInterface.h"

#include "bound_ui.h"

namespace workflow {

namespace {
UserInterface* boundUi = nullptr;
}

void BindUserInterface(UserInterface* ui) { boundUi = ui; }

UserInterface& BoundUserInterface() {
    static NullUserInterface nobody;
    return boundUi ? *boundUi : nobody;
}

}  // namespace workflow
