// FT_PROGRAM_DATA as the vendor's header lays it out for its 32-bit
// library. The driver API's record is the documented one, so that a caller
// written against the vendor's declaration finds every field where it
// expects it; a slip here would go unnoticed by every test that reads the
// record through its field names. The numbers are the documented
// declaration's natural layout with 4-byte pointers, written out rather
// than computed.
#include <cstddef>

#include "d2xx.h"

static_assert(sizeof(void*) == 4, "the vendor library bound here is the 32-bit one");

#define AT(field, offset, size)                                          \
    static_assert(offsetof(FT_PROGRAM_DATA, field) == (offset), #field); \
    static_assert(sizeof(FT_PROGRAM_DATA::field) == (size), #field)

AT(Signature1, 0, 4);
AT(Signature2, 4, 4);
AT(Version, 8, 4);
AT(VendorId, 12, 2);
AT(ProductId, 14, 2);
AT(Manufacturer, 16, 4);
AT(ManufacturerId, 20, 4);
AT(Description, 24, 4);
AT(SerialNumber, 28, 4);
AT(MaxPower, 32, 2);
AT(PnP, 34, 2);
AT(SelfPowered, 36, 2);
AT(RemoteWakeup, 38, 2);
// FT232B group
AT(Rev4, 40, 1);
AT(IsoIn, 41, 1);
AT(IsoOut, 42, 1);
AT(PullDownEnable, 43, 1);
AT(SerNumEnable, 44, 1);
AT(USBVersionEnable, 45, 1);
AT(USBVersion, 46, 2);
// FT2232 group
AT(Rev5, 48, 1);
AT(IsoInA, 49, 1);
AT(IsoInB, 50, 1);
AT(IsoOutA, 51, 1);
AT(IsoOutB, 52, 1);
AT(PullDownEnable5, 53, 1);
AT(SerNumEnable5, 54, 1);
AT(USBVersionEnable5, 55, 1);
AT(USBVersion5, 56, 2);
AT(AIsHighCurrent, 58, 1);
AT(BIsHighCurrent, 59, 1);
AT(IFAIsFifo, 60, 1);
AT(IFAIsFifoTar, 61, 1);
AT(IFAIsFastSer, 62, 1);
AT(AIsVCP, 63, 1);
AT(IFBIsFifo, 64, 1);
AT(IFBIsFifoTar, 65, 1);
AT(IFBIsFastSer, 66, 1);
AT(BIsVCP, 67, 1);
// FT232R group
AT(UseExtOsc, 68, 1);
AT(HighDriveIOs, 69, 1);
AT(EndpointSize, 70, 1);
AT(PullDownEnableR, 71, 1);
AT(SerNumEnableR, 72, 1);
AT(InvertTXD, 73, 1);
AT(InvertRXD, 74, 1);
AT(InvertRTS, 75, 1);
AT(InvertCTS, 76, 1);
AT(InvertDTR, 77, 1);
AT(InvertDSR, 78, 1);
AT(InvertDCD, 79, 1);
AT(InvertRI, 80, 1);
AT(Cbus0, 81, 1);
AT(Cbus1, 82, 1);
AT(Cbus2, 83, 1);
AT(Cbus3, 84, 1);
AT(Cbus4, 85, 1);
AT(RIsD2XX, 86, 1);

#undef AT

// RIsD2XX ends at byte 87; the record is padded to its 4-byte alignment.
static_assert(sizeof(FT_PROGRAM_DATA) == 88);
static_assert(alignof(FT_PROGRAM_DATA) == 4);
