// Windows: a calm poll. The driver library lists what is plugged in at
// once; looking twice a second costs nothing the user notices, and needs no
// window to receive device notifications in a console program.
#include "device_events.h"

namespace cli {

std::unique_ptr<DeviceEvents> MakeDeviceEvents() {
    return MakePollingEvents(std::chrono::milliseconds(500));
}

}  // namespace cli
