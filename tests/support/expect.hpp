// Expectations on a finished run of a program.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "support/run.hpp"

namespace support {

// The run wrote `message` to the console and to echo.out (its text `echo`);
// an empty message: the run wrote nothing to the console.
inline void expect_reported(const RunResult& run, const std::string& echo,
                            const std::string& message) {
    if (message.empty()) {
        EXPECT_EQ("", run.console);
    } else {
        EXPECT_NE(std::string::npos, run.console.find(message)) << run.console;
        EXPECT_NE(std::string::npos, echo.find(message)) << echo;
    }
}

}  // namespace support
