// An emulated FT232R as libusb sees it over usbdevfs: its descriptors, the
// FTDI vendor requests libftdi sends, and the 128-byte EEPROM behind the
// EEPROM read (0x90) and write (0x91) requests. Faults can be switched on to
// drive the driver layer's error paths. Thread-safe: umockdev answers
// ioctls on its own worker thread while the test inspects the chip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chip_eeprom.h"
#include "ee_bytes.h"

namespace usbemu {

struct ControlSetup {
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

// How the chip answered one control transfer.
struct ControlReply {
    enum class Kind {
        Done,    // accepted; `data` holds what an IN transfer returns
        Stall,   // the chip refused the request (EPIPE on the bus)
        Gone,    // the chip has been unplugged (ENODEV)
        Silent,  // no answer ever comes: the transfer stays pending until
                 // the host gives up on it and cancels it
    };
    Kind kind = Kind::Done;
    std::vector<std::uint8_t> data;
};

// A fault a control request can meet: the chip stalls it; serves it, then
// stalls; serves it but only the first byte of its data arrives;
// acknowledges it but does nothing (an EEPROM write lost: neither stored
// nor latched; any other request so met is served as usual); the chip is
// unplugged at that very request, or just after serving it (it and every
// later request fail with ENODEV); or it serves the request with a good
// status and wrong data (an IN request's first byte flipped, an EEPROM
// read's word as a garbled read has it). EEPROM requests meet them in the
// chip's ChipEeprom, as every chip model does. Or the request is never
// answered, until the host cancels it: not served at all (an EEPROM write
// neither stored nor latched), or served and its answer lost. Or power is
// lost while an EEPROM write programs its cells (torn, chip_eeprom.h).
enum class RequestFault {
    Stall,
    StallAfterDone,
    Short,
    Lost,
    Unplug,
    UnplugAfterDone,
    Garbled,
    Silent,
    SilentAfterDone,
    Torn,
};

// The serial side of the chip that the kernel's serial driver and a
// program on its port set up, and that the SIO reset request (0x00, value
// 0) clears: modem control lines, flow control, and the buffers it purges.
struct SerialPortState {
    bool dtr = false;
    bool rts = false;
    std::uint16_t flowControl = 0;  // the value of the last flow control request
    std::uint8_t latencyTimer = 16;
    std::size_t purges = 0;  // buffers purged (by a SIO reset or a purge request)
    bool operator==(const SerialPortState&) const = default;
};

inline void PrintTo(const SerialPortState& s, std::ostream* os) {
    *os << "DTR " << s.dtr << ", RTS " << s.rts << ", flow control 0x" << std::hex << s.flowControl
        << std::dec << ", latency " << int{s.latencyTimer} << " ms, " << s.purges
        << " buffers purged";
}

// The strings the chip enumerates with, if not the ones of its EEPROM.
struct Identity {
    std::uint16_t vendorId = 0x0403;
    std::uint16_t productId = 0x6001;
    std::uint16_t bcdDevice = 0x0600;  // the FT232R; 0x0400 is an FT232BM
    std::u16string manufacturer;
    std::u16string product;
    std::u16string serialNumber;  // empty: the chip reports no serial number
};

class Ft232rChip {
public:
    // A chip whose EEPROM holds `image`, powered up.
    explicit Ft232rChip(const d2xx::eeprom::Image& image);

    Ft232rChip(const Ft232rChip&) = delete;
    Ft232rChip& operator=(const Ft232rChip&) = delete;

    // Power up (plug in): read the enumeration identity from the EEPROM. A
    // valid image gives its ids and strings, a blank or corrupt one the
    // chip's factory defaults (0403:6001 "FT232R USB UART", no serial
    // number). The identity then stays until the next power-up, even if the
    // EEPROM changes. Clears the unplugged state and the write latch; the
    // switched-on faults stay.
    void powerUp();

    // Enumerate with this identity instead of the EEPROM's (for strings the
    // EEPROM could not hold).
    void overrideIdentity(const Identity& identity);

    Identity identity() const;

    // The device and configuration descriptors, as sysfs publishes them.
    std::vector<std::uint8_t> descriptors() const;

    // Answer one control transfer. `outData` is the data stage of an OUT
    // transfer.
    ControlReply control(const ControlSetup& setup, std::span<const std::uint8_t> outData);

    // --- test controls ------------------------------------------------------
    d2xx::eeprom::Image eeprom() const;
    void setEeprom(const d2xx::eeprom::Image& image);
    // How the odd word of a pair commits it (chip_eeprom.h); a chip starts
    // with the pair latch. Takes effect at once, the latch as at power-up.
    void setChipModel(d2xx::sim::ChipModel model,
                      std::uint16_t powerUpLatch = d2xx::sim::ChipEeprom::kErasedWord);
    // What a torn EEPROM write leaves (chip_eeprom.h).
    void setTearPattern(d2xx::sim::TearPattern pattern);
    // Acknowledge EEPROM writes but never store them.
    void setWritesDoNotStick(bool doNotStick);
    // Refuse EEPROM writes with a stall.
    void setWritesStall(bool stall);
    // Acknowledge `writes` more EEPROM write requests; the next one finds the
    // chip unplugged (a request fault: clearFaults() disarms it).
    void vanishAfterWrites(std::size_t writes);
    // Refuse the interface claim, as when another program holds the chip.
    void setClaimRefused(bool refused);
    // Unplugged: every request fails from now on.
    void setGone();
    // Fail control requests of `kind` (as requestCounts() names them, e.g.
    // "EEPROM write (0x91)"; empty: every control request): let
    // `passBefore` of them through, then fail the next one, or, when
    // `persistent`, that one and every later one. Faults armed together
    // count independently: each counts every request of its kind, and
    // where two would fail the same request the one armed first does.
    void failRequests(const std::string& kind, std::size_t passBefore, RequestFault fault,
                      bool persistent = false);
    // The same, counting the requests of any of `kinds`.
    void failRequests(const std::vector<std::string>& kinds, std::size_t passBefore,
                      RequestFault fault, bool persistent = false);
    void clearFaults();
    // Serve these bytes, whatever they are, for string descriptor `index`
    // (0: the language list), in place of the chip's own.
    void setStringDescriptor(std::uint8_t index, std::vector<std::uint8_t> bytes);
    // Bind or unbind the kernel's serial driver to the chip's interface. At
    // power-up it is bound when the chip enumerates as 0403:6001, the id
    // the kernel's serial driver serves, and unbound otherwise.
    void setKernelDriverBound(bool bound);
    // Set the serial side as a program using the port would have left it.
    void setSerialPort(const SerialPortState& state);
    // Call `callback` as each EEPROM write request arrives, before the chip
    // serves it, with how many came before it: a test acts at the moment a
    // program (this one or another process) is writing. On umockdev's
    // worker thread; null stops it.
    void onEepromWrite(std::function<void(std::size_t before)> callback);

    bool gone() const;
    bool claimRefused() const;

    // --- the interface, as usbfs manages it ------------------------------------
    // The kernel driver bound to interface 0 ("ftdi_sio"), or empty.
    std::string kernelDriver() const;
    // Claim interface 0 for a program: refused while a kernel driver is
    // bound or when the claim is set to be refused.
    bool claimInterface();
    // Unbind the kernel driver (false if none was bound); bind it again.
    bool disconnectKernelDriver();
    void connectKernelDriver();
    // Note a usbfs request on the interface or the device ("claim",
    // "release", "disconnect", "connect", "reset", ...), by kind.
    void noteUsbfsRequest(const std::string& kind);
    std::size_t usbfsRequests(const std::string& kind) const;

    // --- observations ---------------------------------------------------------
    SerialPortState serialPort() const;
    // The latency timer as each EEPROM write request found it.
    std::vector<std::uint8_t> latencyAtEepromWrites() const;
    // EEPROM write requests received (whether they stuck or not).
    std::size_t eepromWriteRequests() const;
    // (word address, value) of every EEPROM write request, in order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> eepromWriteLog() const;
    // Control transfers by kind, in first-seen order ("EEPROM read (0x90)",
    // "GET_DESCRIPTOR string", ...).
    std::vector<std::pair<std::string, std::size_t>> requestCounts() const;
    std::size_t requestCount(const std::string& kind) const;

private:
    // The request served, meeting `fault` (any but the silent ones).
    ControlReply serve(const ControlSetup& setup, std::optional<RequestFault> fault);
    ControlReply standardRequest(const ControlSetup& setup);
    ControlReply vendorRequest(const ControlSetup& setup);
    // An EEPROM request (0x90, 0x91) served by the chip model, meeting `fault`.
    ControlReply eepromRequest(const ControlSetup& setup, std::optional<RequestFault> fault);
    std::vector<std::uint8_t> stringDescriptor(std::uint8_t index) const;
    static std::string requestKind(const ControlSetup& setup);
    std::optional<RequestFault> takeFault(const std::string& kind);
    void count(const std::string& kind);
    void bindDriverForIdentity();

    mutable std::mutex mutex_;
    d2xx::sim::ChipEeprom eeprom_;
    Identity identity_;
    std::uint8_t configAttributes_ = 0x80;
    std::uint8_t maxPowerUnits_ = 45;  // 2 mA units
    SerialPortState serial_;
    std::vector<std::uint8_t> latencyAtWrites_;
    bool writesStall_ = false;
    bool claimRefused_ = false;
    bool gone_ = false;
    std::string kernelDriver_;
    struct ArmedFault {
        std::vector<std::string> kinds;  // empty: every kind
        std::size_t passBefore = 0;
        RequestFault fault = RequestFault::Stall;
        bool persistent = false;
        std::size_t seen = 0;
        bool spent = false;
    };
    std::vector<ArmedFault> faults_;
    std::map<std::uint8_t, std::vector<std::uint8_t>> rawStrings_;
    std::vector<std::pair<std::string, std::size_t>> usbfsCounts_;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> writeLog_;
    std::function<void(std::size_t)> onEepromWrite_;
    std::size_t eepromWritesArrived_ = 0;
    std::vector<std::pair<std::string, std::size_t>> counts_;
};

}  // namespace usbemu
