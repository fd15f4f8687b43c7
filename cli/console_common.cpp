#include <atomic>
#include <cstdlib>

#include "console.h"

namespace cli {

bool NoColorRequested() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

}  // namespace cli
