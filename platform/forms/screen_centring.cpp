#include "screen_centring.h"

namespace forms {

Point CentredPosition(Size screen, Size outer) {
    // C++ integer division truncates toward zero: 5 px too wide gives -2.
    return {(screen.width - outer.width) / 2, (screen.height - outer.height) / 2};
}

}  // namespace forms
