#include "library_word_port.h"

#include "library_entry_points.h"

namespace d2xx::ftd2xx {

FT_STATUS LibraryWordPort::readWord(std::uint16_t address, std::uint16_t& value) {
    WORD read = 0;
    const FT_STATUS status = Library_FT_ReadEE(device_, address, &read);
    if (status == FT_OK) value = read;
    return status;
}

FT_STATUS LibraryWordPort::writeWord(std::uint16_t address, std::uint16_t value) {
    return Library_FT_WriteEE(device_, address, value);
}

FT_STATUS LibraryWordPort::readLatencyTimer(std::uint8_t& milliseconds) {
    UCHAR timer = 0;
    const FT_STATUS status = Library_FT_GetLatencyTimer(device_, &timer);
    if (status == FT_OK) milliseconds = timer;
    return status;
}

FT_STATUS LibraryWordPort::writeLatencyTimer(std::uint8_t milliseconds) {
    return Library_FT_SetLatencyTimer(device_, milliseconds);
}

}  // namespace d2xx::ftd2xx
