#include "controller_image.h"

#include <stdexcept>
#include <vector>

#include "ee_image.h"

namespace d2xx::sim {
namespace {

// FT232R CBUS functions.
constexpr UCHAR kCbusTxDen = 0x00;
constexpr UCHAR kCbusPwrEn = 0x01;
constexpr UCHAR kCbusRxLed = 0x02;
constexpr UCHAR kCbusTxLed = 0x03;
constexpr UCHAR kCbusSleep = 0x05;

std::vector<char> buffer(const std::string& text, unsigned size) {
    if (text.size() >= size) throw std::invalid_argument("controller image string too long");
    std::vector<char> out(size, '\0');
    text.copy(out.data(), text.size());
    return out;
}

}  // namespace

eeprom::Image makeControllerImage(const ControllerImageOptions& options) {
    auto manufacturer = buffer(options.manufacturer, FT_EE_MANUFACTURER_SIZE);
    auto manufacturerId = buffer(options.serial.substr(0, 2), FT_EE_MANUFACTURER_ID_SIZE);
    auto description = buffer(options.description, FT_EE_DESCRIPTION_SIZE);
    auto serial = buffer(options.serial, FT_EE_SERIAL_NUMBER_SIZE);

    FT_PROGRAM_DATA record{};
    record.Signature1 = 0x00000000;
    record.Signature2 = 0xFFFFFFFF;
    record.VendorId = options.vendorId;
    record.ProductId = options.productId;
    record.Manufacturer = manufacturer.data();
    record.ManufacturerId = manufacturerId.data();
    record.Description = description.data();
    record.SerialNumber = serial.data();
    record.MaxPower = 90;
    record.SerNumEnableR = 1;
    record.USBVersionEnable = 1;
    record.USBVersion = 0x0200;
    record.Cbus0 = kCbusTxLed;
    record.Cbus1 = kCbusRxLed;
    record.Cbus2 = kCbusTxDen;
    record.Cbus3 = kCbusPwrEn;
    record.Cbus4 = kCbusSleep;

    eeprom::Image image{};
    if (eeprom::encodeFresh(record, image) != FT_OK) {
        throw std::invalid_argument("controller image does not fit the chip");
    }
    return image;
}

}  // namespace d2xx::sim
