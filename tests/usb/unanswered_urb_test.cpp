// A transfer the chip never answers, at the usbdevfs ioctls themselves: the
// emulator holds its URB as the kernel holds one the device has not
// finished. Whatever the program does next (cancel it, close the device,
// end) releases it: nothing is left waiting, neither in the emulator nor in
// the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "usb_fixture.h"

namespace {

using usbemu::RequestFault;
using usbtests::ControllerImage;
using usbtests::UsbFixture;
using namespace std::chrono_literals;

const std::string kRead = "EEPROM read (0x90)";
const char* const kNode = "/dev/bus/usb/001/004";

// An EEPROM read of word 0 as a control URB, with room for its answer.
struct EepromReadUrb {
    EepromReadUrb() {
        buffer = {0xC0, 0x90, 0, 0, 0, 0, 2, 0};
        urb.type = USBDEVFS_URB_TYPE_CONTROL;
        urb.endpoint = 0;
        urb.buffer = buffer.data();
        urb.buffer_length = static_cast<int>(buffer.size());
    }
    std::array<std::uint8_t, 10> buffer{};
    usbdevfs_urb urb{};
};

class UnansweredUrb : public UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        chip = &bus->plug(ControllerImage(), 1, 4);
        chip->failRequests(kRead, 0, RequestFault::Silent);
    }

    // Waits for what umockdev learns on its own thread (a file closed, a
    // process gone): true once no URB is held.
    bool releasedWithin(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (bus->heldUrbs(*chip) != 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }

    usbemu::Ft232rChip* chip = nullptr;
};

TEST_F(UnansweredUrb, IsHeldUntilDiscardedThenReapedAsCancelled) {
    const int fd = open(kNode, O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EepromReadUrb read;
    ASSERT_EQ(ioctl(fd, USBDEVFS_SUBMITURB, &read.urb), 0) << std::strerror(errno);
    EXPECT_EQ(bus->heldUrbs(*chip), 1u);

    // Nothing to reap while the chip keeps silent.
    void* reaped = nullptr;
    EXPECT_EQ(ioctl(fd, USBDEVFS_REAPURBNDELAY, &reaped), -1);
    EXPECT_EQ(errno, EAGAIN);

    read.urb.status = 0;
    read.urb.actual_length = 99;
    ASSERT_EQ(ioctl(fd, USBDEVFS_DISCARDURB, &read.urb), 0) << std::strerror(errno);
    EXPECT_EQ(bus->heldUrbs(*chip), 0u);
    ASSERT_EQ(ioctl(fd, USBDEVFS_REAPURBNDELAY, &reaped), 0) << std::strerror(errno);
    EXPECT_EQ(reaped, &read.urb);
    EXPECT_EQ(read.urb.status, -ECONNRESET);
    EXPECT_EQ(read.urb.actual_length, 0);
    EXPECT_EQ(chip->usbfsRequests("discard"), 1u);

    // Once only; and a URB the chip answered is never there to discard.
    EXPECT_EQ(ioctl(fd, USBDEVFS_DISCARDURB, &read.urb), -1);
    EXPECT_EQ(errno, EINVAL);
    EepromReadUrb answered;
    ASSERT_EQ(ioctl(fd, USBDEVFS_SUBMITURB, &answered.urb), 0) << std::strerror(errno);
    EXPECT_EQ(ioctl(fd, USBDEVFS_DISCARDURB, &answered.urb), -1);
    EXPECT_EQ(errno, EINVAL);
    ASSERT_EQ(ioctl(fd, USBDEVFS_REAPURBNDELAY, &reaped), 0) << std::strerror(errno);
    EXPECT_EQ(reaped, &answered.urb);
    EXPECT_EQ(answered.urb.status, 0);
    EXPECT_EQ(answered.urb.actual_length, 2);
    close(fd);
}

TEST_F(UnansweredUrb, IsDroppedWithTheFileThatSubmittedIt) {
    const int fd = open(kNode, O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    EepromReadUrb read;
    ASSERT_EQ(ioctl(fd, USBDEVFS_SUBMITURB, &read.urb), 0) << std::strerror(errno);
    ASSERT_EQ(bus->heldUrbs(*chip), 1u);
    close(fd);
    EXPECT_TRUE(releasedWithin(5s));

    // The device answers the next program as usual.
    const int again = open(kNode, O_RDWR | O_CLOEXEC);
    ASSERT_GE(again, 0) << std::strerror(errno);
    EepromReadUrb next;
    ASSERT_EQ(ioctl(again, USBDEVFS_SUBMITURB, &next.urb), 0) << std::strerror(errno);
    void* reaped = nullptr;
    ASSERT_EQ(ioctl(again, USBDEVFS_REAPURBNDELAY, &reaped), 0) << std::strerror(errno);
    EXPECT_EQ(reaped, &next.urb);
    EXPECT_EQ(next.urb.status, 0);
    close(again);
}

TEST_F(UnansweredUrb, IsDroppedWhenTheProcessThatSubmittedItEnds) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ends with the device open and its URB unanswered.
        const int fd = open(kNode, O_RDWR | O_CLOEXEC);
        EepromReadUrb read;
        const bool submitted = fd >= 0 && ioctl(fd, USBDEVFS_SUBMITURB, &read.urb) == 0;
        _exit(submitted ? 0 : 1);
    }
    // The child must end on its own; one that hangs is ended and fails.
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the process that submitted the URB did not end";
        }
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could not submit";
    EXPECT_EQ(chip->requestCount(kRead), 1u);
    EXPECT_TRUE(releasedWithin(5s));
}

}  // namespace
