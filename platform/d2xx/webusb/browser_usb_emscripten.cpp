// BrowserUsb on navigator.usb, through the glue of usb_glue.js, which the
// page hands the module as Module.thermaportUsb. Each request awaits the
// browser's promise; Asyncify suspends the module meanwhile, so the driver
// code above reads as the synchronous calls it makes everywhere else.
#include "browser_usb_emscripten.h"

#include <emscripten.h>

#include <array>

// clang-format off
EM_JS(int, thermaport_usb_available, (), {
    return Module.thermaportUsb.available() ? 1 : 0;
});

EM_ASYNC_JS(int, thermaport_usb_list, (int vendorId, char* answer, int answerSize), {
    const result = await Module.thermaportUsb.list(vendorId);
    stringToUTF8(result, answer, answerSize);
    return Module.thermaportUsb.count();
});

// Numbers of the device at `index` of the last list: number, vendor id,
// product id, bcdDevice.
EM_JS(void, thermaport_usb_device, (int index, int* numbers), {
    const device = Module.thermaportUsb.device(index);
    HEAP32[(numbers >> 2) + 0] = device.number;
    HEAP32[(numbers >> 2) + 1] = device.vendorId;
    HEAP32[(numbers >> 2) + 2] = device.productId;
    HEAP32[(numbers >> 2) + 3] = device.bcdDevice;
});

// The product name (0) or serial number (1) as UTF-16 code units, at most
// `capacity` of them; -1 when the device has none.
EM_JS(int, thermaport_usb_device_string, (int index, int which, char16_t* out, int capacity), {
    const device = Module.thermaportUsb.device(index);
    const text = which === 0 ? device.productName : device.serialNumber;
    if (text === null) return -1;
    const length = Math.min(text.length, capacity);
    for (let i = 0; i < length; ++i) HEAPU16[(out >> 1) + i] = text.charCodeAt(i);
    return length;
});

// The device chosen's number, or 0 when none was.
EM_ASYNC_JS(int, thermaport_usb_choose, (const int* ids, int count, char* answer, int answerSize), {
    const filters = [];
    for (let i = 0; i < count; ++i) {
        filters.push({vendorId: HEAP32[(ids >> 2) + 2 * i], productId: HEAP32[(ids >> 2) + 2 * i + 1]});
    }
    const result = await Module.thermaportUsb.choose(filters);
    stringToUTF8(result.answer, answer, answerSize);
    return result.number;
});

EM_ASYNC_JS(void, thermaport_usb_open, (int number, char* answer, int answerSize), {
    stringToUTF8(await Module.thermaportUsb.open(number), answer, answerSize);
});

EM_ASYNC_JS(void, thermaport_usb_close, (int number, char* answer, int answerSize), {
    stringToUTF8(await Module.thermaportUsb.close(number), answer, answerSize);
});

EM_ASYNC_JS(int, thermaport_usb_vendor_in,
            (int number, int request, int value, int index, unsigned char* data, int length,
             int timeoutMs, char* answer, int answerSize), {
    const result = await Module.thermaportUsb.vendorIn(number, request, value, index, length, timeoutMs);
    const received = Math.min(result.data.length, length);
    HEAPU8.set(result.data.subarray(0, received), data);
    stringToUTF8(result.answer, answer, answerSize);
    return received;
});

EM_ASYNC_JS(void, thermaport_usb_vendor_out,
            (int number, int request, int value, int index, int timeoutMs, char* answer,
             int answerSize), {
    const result = await Module.thermaportUsb.vendorOut(number, request, value, index, timeoutMs);
    stringToUTF8(result, answer, answerSize);
});
// Words at `indices`: each answer's name in 32 bytes of `answers`, each
// word in `values`, each count of bytes received in `received`.
EM_ASYNC_JS(void, thermaport_usb_vendor_in_words,
            (int number, int request, const unsigned short* indices, int count, char* answers,
             unsigned short* values, int* received, int timeoutMs), {
    const list = [];
    for (let i = 0; i < count; ++i) list.push(HEAPU16[(indices >> 1) + i]);
    const results = await Module.thermaportUsb.vendorInMany(number, request, 0, list, 2, timeoutMs);
    results.forEach((result, i) => {
        stringToUTF8(result.answer, answers + 32 * i, 32);
        const data = result.data;
        HEAPU16[(values >> 1) + i] = data.length >= 2 ? data[0] | (data[1] << 8) : 0;
        HEAP32[(received >> 2) + i] = Math.min(data.length, 2);
    });
});

EM_ASYNC_JS(int, thermaport_usb_connected, (int number), {
    return (await Module.thermaportUsb.connected(number)) ? 1 : 0;
});
// clang-format on

namespace {

constexpr int kAnswerSize = 32;
// A transfer the browser has not settled by then is given up, and the
// device closed: the chip stopped answering. An EEPROM request takes the
// chip a few milliseconds.
constexpr int kTransferTimeoutMs = 5000;

using Text = std::array<char, kAnswerSize>;

}  // namespace

namespace d2xx::webusb {

bool EmscriptenUsb::available() { return thermaport_usb_available() != 0; }

Answer EmscriptenUsb::grantedDevices(std::uint16_t vendorId, std::vector<DeviceInfo>& out) {
    out.clear();
    Text answer{};
    const int count = thermaport_usb_list(vendorId, answer.data(), kAnswerSize);
    const Answer parsed = parseAnswer(answer.data());
    if (parsed != Answer::Ok) return parsed;
    for (int index = 0; index < count; ++index) {
        std::array<int, 4> numbers{};
        thermaport_usb_device(index, numbers.data());
        DeviceInfo device;
        device.id = numbers[0];
        device.vendorId = static_cast<std::uint16_t>(numbers[1]);
        device.productId = static_cast<std::uint16_t>(numbers[2]);
        device.bcdDevice = static_cast<std::uint16_t>(numbers[3]);
        // A string descriptor holds at most 126 UTF-16 code units.
        std::array<char16_t, 126> text{};
        for (const int which : {0, 1}) {
            const int length = thermaport_usb_device_string(index, which, text.data(),
                                                            static_cast<int>(text.size()));
            if (length < 0) continue;
            std::u16string value(text.data(), static_cast<std::size_t>(length));
            (which == 0 ? device.productName : device.serialNumber) = std::move(value);
        }
        out.push_back(std::move(device));
    }
    return Answer::Ok;
}

Answer EmscriptenUsb::chooseDevice(std::span<const DeviceFilter> filters, int& chosen) {
    std::vector<int> ids;
    for (const DeviceFilter& filter : filters) {
        ids.push_back(filter.vendorId);
        ids.push_back(filter.productId);
    }
    Text answer{};
    chosen = thermaport_usb_choose(ids.data(), static_cast<int>(filters.size()), answer.data(),
                                   kAnswerSize);
    return parseAnswer(answer.data());
}

Answer EmscriptenUsb::open(int id) {
    Text answer{};
    thermaport_usb_open(id, answer.data(), kAnswerSize);
    return parseAnswer(answer.data());
}

Answer EmscriptenUsb::close(int id) {
    Text answer{};
    thermaport_usb_close(id, answer.data(), kAnswerSize);
    return parseAnswer(answer.data());
}

Answer EmscriptenUsb::vendorIn(int id, const ControlSetup& setup, std::span<std::uint8_t> data,
                               std::size_t& received) {
    Text answer{};
    const int count = thermaport_usb_vendor_in(id, setup.request, setup.value, setup.index,
                                               data.data(), static_cast<int>(data.size()),
                                               kTransferTimeoutMs, answer.data(), kAnswerSize);
    received = static_cast<std::size_t>(count);
    return parseAnswer(answer.data());
}

Answer EmscriptenUsb::vendorOut(int id, const ControlSetup& setup) {
    Text answer{};
    thermaport_usb_vendor_out(id, setup.request, setup.value, setup.index, kTransferTimeoutMs,
                              answer.data(), kAnswerSize);
    return parseAnswer(answer.data());
}

bool EmscriptenUsb::connected(int id) { return thermaport_usb_connected(id) != 0; }

void EmscriptenUsb::vendorInWords(int id, std::uint8_t request,
                                  std::span<const std::uint16_t> indices, std::span<Answer> answers,
                                  std::span<std::uint16_t> values,
                                  std::span<std::size_t> received) {
    const int count = static_cast<int>(indices.size());
    std::vector<char> names(indices.size() * kAnswerSize, '\0');
    std::vector<int> counts(indices.size(), 0);
    thermaport_usb_vendor_in_words(id, request, indices.data(), count, names.data(), values.data(),
                                   counts.data(), kTransferTimeoutMs);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        answers[i] = parseAnswer(names.data() + i * kAnswerSize);
        received[i] = static_cast<std::size_t>(counts[i]);
    }
}

BrowserUsb& TheBrowser() {
    static EmscriptenUsb usb;
    return usb;
}

}  // namespace d2xx::webusb
