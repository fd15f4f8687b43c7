// The device search: is any FTDI device attached? Name the first, arm the
// upgrade.
#pragma once

namespace workflow {

void LookForDevice();

}  // namespace workflow
