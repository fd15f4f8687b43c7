// A test program that faults EEPROM requests does not wait out the pause
// between attempts (ee_program.h): linked into one (the no_retry_pause
// target), this sets the pause to nothing before its first test and puts
// the default back after its last. A test that needs a pause sets its own
// and puts nothing back.
#include <gtest/gtest.h>

#include <chrono>

#include "ee_program.h"

namespace {

class NoRetryPause final : public ::testing::Environment {
public:
    void SetUp() override { d2xx::eeprom::setRetryPause(std::chrono::microseconds(0)); }
    void TearDown() override { d2xx::eeprom::setRetryPause(d2xx::eeprom::kRetryPause); }
};

// GoogleTest owns the environment.
::testing::Environment* const kRegistered = ::testing::AddGlobalTestEnvironment(new NoRetryPause);

}  // namespace
