// A second, independent reading of our images: libftdi's own FT232R decoder
// must see the same values we wrote.
#include <gtest/gtest.h>

#include "controller_image.h"
#include "ee_image.h"
#include "record_buffers.h"
#include "test_images.h"

#ifdef THERMAPORT_HAVE_LIBFTDI1
#include <ftdi.h>

#include <memory>

namespace {

using d2xx::eeprom::Image;
using d2xx::testing::RecordBuffers;
namespace eeprom = d2xx::eeprom;

struct LibftdiReading {
    int vendorId = 0, productId = 0, maxPower = 0;
    bool selfPowered = false, remoteWakeup = false, useSerial = false, highCurrent = false;
    bool externalOscillator = false, pullDowns = false, d2xxDriver = false;
    int invert = 0;
    int cbus[5] = {};
    std::string manufacturer, product, serial;
};

LibftdiReading readWithLibftdi(const Image& image) {
    std::unique_ptr<ftdi_context, decltype(&ftdi_free)> ftdi(ftdi_new(), &ftdi_free);
    EXPECT_NE(ftdi, nullptr);
    ftdi->type = TYPE_R;
    // libftdi sets the 128-byte FT232R EEPROM size only in its defaults,
    // which want an open device; a stand-in handle satisfies the check and
    // is never used (removed again before anything could touch it).
    static int standIn;
    ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(&standIn);
    const int initialised = ftdi_eeprom_initdefaults(ftdi.get(), nullptr, nullptr, nullptr);
    ftdi->usb_dev = nullptr;
    EXPECT_EQ(initialised, 0);
    EXPECT_EQ(ftdi_set_eeprom_buf(ftdi.get(), image.data(), static_cast<int>(image.size())), 0);
    EXPECT_EQ(ftdi_eeprom_decode(ftdi.get(), 0), 0) << ftdi_get_error_string(ftdi.get());

    LibftdiReading r;
    auto value = [&](ftdi_eeprom_value name) {
        int v = 0;
        EXPECT_EQ(ftdi_get_eeprom_value(ftdi.get(), name, &v), 0) << "value " << name;
        return v;
    };
    r.vendorId = value(VENDOR_ID);
    r.productId = value(PRODUCT_ID);
    r.maxPower = value(MAX_POWER);
    r.selfPowered = value(SELF_POWERED) != 0;
    r.remoteWakeup = value(REMOTE_WAKEUP) != 0;
    r.useSerial = value(USE_SERIAL) != 0;
    r.highCurrent = value(HIGH_CURRENT) != 0;
    r.externalOscillator = value(EXTERNAL_OSCILLATOR) != 0;
    r.pullDowns = value(SUSPEND_PULL_DOWNS) != 0;
    r.d2xxDriver = value(CHANNEL_A_DRIVER) == 0;  // libftdi reports the VCP bit
    r.invert = value(INVERT);
    const ftdi_eeprom_value cbus[] = {CBUS_FUNCTION_0, CBUS_FUNCTION_1, CBUS_FUNCTION_2,
                                      CBUS_FUNCTION_3, CBUS_FUNCTION_4};
    for (int i = 0; i < 5; ++i) r.cbus[i] = value(cbus[i]);
    char manufacturer[64]{}, product[64]{}, serial[64]{};
    EXPECT_EQ(ftdi_eeprom_get_strings(ftdi.get(), manufacturer, 64, product, 64, serial, 64), 0);
    r.manufacturer = manufacturer;
    r.product = product;
    r.serial = serial;
    return r;
}

void expectSameReading(const Image& image, const FT_PROGRAM_DATA& expected,
                       const std::string& manufacturer, const std::string& description,
                       const std::string& serial) {
    const LibftdiReading r = readWithLibftdi(image);
    EXPECT_EQ(r.vendorId, expected.VendorId);
    EXPECT_EQ(r.productId, expected.ProductId);
    EXPECT_EQ(r.maxPower, expected.MaxPower);
    EXPECT_EQ(r.selfPowered, expected.SelfPowered != 0);
    EXPECT_EQ(r.remoteWakeup, expected.RemoteWakeup != 0);
    EXPECT_EQ(r.useSerial, expected.SerNumEnableR != 0);
    EXPECT_EQ(r.highCurrent, expected.HighDriveIOs != 0);
    EXPECT_EQ(r.externalOscillator, expected.UseExtOsc != 0);
    EXPECT_EQ(r.pullDowns, expected.PullDownEnableR != 0);
    EXPECT_EQ(r.d2xxDriver, expected.RIsD2XX != 0);
    const int invert = expected.InvertTXD << 0 | expected.InvertRXD << 1 | expected.InvertRTS << 2 |
                       expected.InvertCTS << 3 | expected.InvertDTR << 4 | expected.InvertDSR << 5 |
                       expected.InvertDCD << 6 | expected.InvertRI << 7;
    EXPECT_EQ(r.invert, invert);
    const int cbus[] = {expected.Cbus0, expected.Cbus1, expected.Cbus2, expected.Cbus3,
                        expected.Cbus4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.cbus[i], cbus[i]) << "CBUS" << i;
    EXPECT_EQ(r.manufacturer, manufacturer);
    EXPECT_EQ(r.product, description);
    EXPECT_EQ(r.serial, serial);
}

TEST(LibftdiCrossCheck, ReadsTheControllerImageAsWeWroteIt) {
    const Image image = d2xx::sim::makeControllerImage({.serial = "Q1000001"});
    const LibftdiReading r = readWithLibftdi(image);
    EXPECT_EQ(r.vendorId, 0x0403);
    EXPECT_EQ(r.productId, 0xD4C0);
    EXPECT_EQ(r.maxPower, 90);
    EXPECT_FALSE(r.selfPowered);
    EXPECT_TRUE(r.useSerial);
    EXPECT_EQ(r.cbus[0], CBUS_TXLED);
    EXPECT_EQ(r.cbus[1], CBUS_RXLED);
    EXPECT_EQ(r.cbus[2], CBUS_TXDEN);
    EXPECT_EQ(r.cbus[3], CBUS_PWREN);
    EXPECT_EQ(r.cbus[4], CBUS_SLEEP);
    EXPECT_EQ(r.manufacturer, "Quorvex");
    EXPECT_EQ(r.product, "USB Temperature Controller");
    EXPECT_EQ(r.serial, "Q1000001");
}

TEST(LibftdiCrossCheck, ReadsFreshImagesWithEveryOptionAsWeWroteThem) {
    RecordBuffers record;
    RecordBuffers::put(record.manufacturer, "Acme Instruments");
    RecordBuffers::put(record.description, "Oven Probe");
    RecordBuffers::put(record.serialNumber, "AC123456");
    FT_PROGRAM_DATA& r = record.data;
    r.VendorId = 0x1D50;
    r.ProductId = 0x6001;
    r.MaxPower = 100;
    r.SelfPowered = 1;
    r.RemoteWakeup = 1;
    r.SerNumEnableR = 1;
    r.PullDownEnableR = 1;
    r.HighDriveIOs = 1;
    r.UseExtOsc = 1;
    r.RIsD2XX = 1;
    r.InvertRXD = r.InvertCTS = r.InvertRI = 1;
    r.Cbus0 = 0x0A;
    r.Cbus1 = 0x06;
    r.Cbus2 = 0x0C;
    r.Cbus3 = 0x04;
    r.Cbus4 = 0x09;
    Image image{};
    ASSERT_EQ(eeprom::encodeFresh(r, image), FT_OK);
    expectSameReading(image, r, "Acme Instruments", "Oven Probe", "AC123456");
}

TEST(LibftdiCrossCheck, ReadsAPatchedImageAsWeWroteIt) {
    const Image base = d2xx::testing::kHandLaidController;
    eeprom::Decoded decoded;
    ASSERT_EQ(eeprom::decode(base, decoded), FT_OK);
    RecordBuffers record;
    ASSERT_EQ(eeprom::fillRecord(decoded, record.data), FT_OK);
    record.data.ProductId = 0x6001;
    record.data.MaxPower = 250;
    RecordBuffers::put(record.description, "Temperature Controller (new)");
    Image image{};
    ASSERT_EQ(eeprom::encodePatch(base, decoded, record.data, image), FT_OK);
    expectSameReading(image, record.data, "Quorvex", "Temperature Controller (new)", "Q1000001");
}

}  // namespace

#else

TEST(LibftdiCrossCheck, NeedsLibftdi1) {
    GTEST_SKIP() << "libftdi1 was not found at configure time";
}

#endif
