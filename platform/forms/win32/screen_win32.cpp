#include <windows.h>

#include "screen_centring.h"

namespace forms {

Size PrimaryScreenSize() { return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace forms
