// The EEPROM record as the driver is handed it for a read: header set, the
// four string fields pointing at their buffers, every other field zero. The
// access unit prepares its one record this way; a per-controller session
// prepares its own the same way.
#pragma once

#include "d2xx.h"

namespace device {

struct RecordBuffers {
    char* manufacturer;    // FT_EE_MANUFACTURER_SIZE bytes
    char* manufacturerId;  // FT_EE_MANUFACTURER_ID_SIZE bytes
    char* description;     // FT_EE_DESCRIPTION_SIZE bytes
    char* serialNumber;    // FT_EE_SERIAL_NUMBER_SIZE bytes
};

// The buffers are not cleared: the driver fills them on a good read.
void PrepareRecordForRead(FT_PROGRAM_DATA& record, const RecordBuffers& buffers);

}  // namespace device
