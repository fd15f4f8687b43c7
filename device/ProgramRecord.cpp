#include "ProgramRecord.h"

namespace device {

void PrepareRecordForRead(FT_PROGRAM_DATA& record, const RecordBuffers& buffers) {
    record = FT_PROGRAM_DATA{};  // every field from MaxPower through RIsD2XX = 0
    record.Signature1 = 0x00000000;
    record.Signature2 = 0xFFFFFFFF;
    record.Version = 0;
    record.VendorId = 0;
    record.ProductId = 0;
    record.Manufacturer = buffers.manufacturer;
    record.ManufacturerId = buffers.manufacturerId;
    record.Description = buffers.description;
    record.SerialNumber = buffers.serialNumber;
}

}  // namespace device
