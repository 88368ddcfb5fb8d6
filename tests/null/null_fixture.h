// The fixture of behaviour tests: a fresh null driver and an empty window
// system for every test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/runtime.h"
#include "runtime/drivers/null/null_driver.h"

class NullDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rt::SetDriver(&driver);
        rt::ResetWindowSystem();
    }
    void TearDown() override
    {
        driver.CheckLentFaces();
        for (const std::string& fault : driver.FaceFaults())
            ADD_FAILURE() << fault;
        rt::ResetWindowSystem();
        rt::SetDriver(nullptr);
    }

    rt::null::NullDriver driver;
};
