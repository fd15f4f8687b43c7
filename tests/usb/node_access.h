// Device nodes the emulated kernel refuses to open, as it refuses a node
// the user has no permission for (no udev rule). The test program's own
// open() stands in front of umockdev's and libc's, so libusb's open of the
// node fails with the errno given.
#pragma once

#include <string>

namespace usbemu {

// Refuse opening `devNode` ("/dev/bus/usb/001/004") with `error` (EACCES,
// EBUSY...) until allowed again; 0 allows it.
void SetNodeOpenError(const std::string& devNode, int error);

}  // namespace usbemu
