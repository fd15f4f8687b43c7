// FT_PROGRAM_DATA as the vendor's header lays it out for its 64-bit
// library. The driver API's record is the documented one, so that a caller
// written against the vendor's declaration finds every field where it
// expects it; a slip here would go unnoticed by every test that reads the
// record through its field names. The numbers are the documented
// declaration's natural layout with 8-byte pointers, written out rather
// than computed.
#include <cstddef>

#include "d2xx.h"

static_assert(sizeof(void*) == 8, "the vendor library bound here is the 64-bit one");

#define AT(field, offset, size)                                          \
    static_assert(offsetof(FT_PROGRAM_DATA, field) == (offset), #field); \
    static_assert(sizeof(FT_PROGRAM_DATA::field) == (size), #field)

AT(Signature1, 0, 4);
AT(Signature2, 4, 4);
AT(Version, 8, 4);
AT(VendorId, 12, 2);
AT(ProductId, 14, 2);
AT(Manufacturer, 16, 8);
AT(ManufacturerId, 24, 8);
AT(Description, 32, 8);
AT(SerialNumber, 40, 8);
AT(MaxPower, 48, 2);
AT(PnP, 50, 2);
AT(SelfPowered, 52, 2);
AT(RemoteWakeup, 54, 2);
// FT232B group
AT(Rev4, 56, 1);
AT(IsoIn, 57, 1);
AT(IsoOut, 58, 1);
AT(PullDownEnable, 59, 1);
AT(SerNumEnable, 60, 1);
AT(USBVersionEnable, 61, 1);
AT(USBVersion, 62, 2);
// FT2232 group
AT(Rev5, 64, 1);
AT(IsoInA, 65, 1);
AT(IsoInB, 66, 1);
AT(IsoOutA, 67, 1);
AT(IsoOutB, 68, 1);
AT(PullDownEnable5, 69, 1);
AT(SerNumEnable5, 70, 1);
AT(USBVersionEnable5, 71, 1);
AT(USBVersion5, 72, 2);
AT(AIsHighCurrent, 74, 1);
AT(BIsHighCurrent, 75, 1);
AT(IFAIsFifo, 76, 1);
AT(IFAIsFifoTar, 77, 1);
AT(IFAIsFastSer, 78, 1);
AT(AIsVCP, 79, 1);
AT(IFBIsFifo, 80, 1);
AT(IFBIsFifoTar, 81, 1);
AT(IFBIsFastSer, 82, 1);
AT(BIsVCP, 83, 1);
// FT232R group
AT(UseExtOsc, 84, 1);
AT(HighDriveIOs, 85, 1);
AT(EndpointSize, 86, 1);
AT(PullDownEnableR, 87, 1);
AT(SerNumEnableR, 88, 1);
AT(InvertTXD, 89, 1);
AT(InvertRXD, 90, 1);
AT(InvertRTS, 91, 1);
AT(InvertCTS, 92, 1);
AT(InvertDTR, 93, 1);
AT(InvertDSR, 94, 1);
AT(InvertDCD, 95, 1);
AT(InvertRI, 96, 1);
AT(Cbus0, 97, 1);
AT(Cbus1, 98, 1);
AT(Cbus2, 99, 1);
AT(Cbus3, 100, 1);
AT(Cbus4, 101, 1);
AT(RIsD2XX, 102, 1);

#undef AT

// RIsD2XX ends at byte 103; the record is padded to its 8-byte alignment.
static_assert(sizeof(FT_PROGRAM_DATA) == 104);
static_assert(alignof(FT_PROGRAM_DATA) == 8);
