// A driver whose answers a test scripts call by call: for the cases the
// simulated bus cannot produce, such as a read that fails after writing into
// the record, or a description query that fails after a good count.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "d2xx.h"

namespace scripted {

struct Driver {
    // Each entry point pops its next answer; with none queued it succeeds
    // with the defaults below.
    std::deque<FT_STATUS> listStatus, openStatus, readStatus, programStatus;
    DWORD count = 1;
    std::string description = "Scripted device";
    // What a read writes into the record, whatever status it returns.
    std::function<void(FT_PROGRAM_DATA&)> fillRecord = [](FT_PROGRAM_DATA& d) {
        d.VendorId = 0x0403;
        d.ProductId = 0xD4C0;
    };

    int openCalls = 0, closeCalls = 0, readCalls = 0, programCalls = 0;
    std::string lastOpenedSerial;
};

// The one driver the entry points answer from; reset by each test.
Driver& driver();
void reset();

}  // namespace scripted
