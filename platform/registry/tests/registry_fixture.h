// Gives every test an empty registry folder of its own.
#pragma once

#include "platform/base/tests/temp_folder.h"
#include "platform/registry/hive_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.ok());
        setenv("VODID_REGISTRY", folder_.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("VODID_REGISTRY"); }
    const std::string& folder() const { return folder_.path(); }
    // Forgets the parsed trees so the next call reads the files again.
    static void dropProcessCache() { vodid::registry::dropCachedHives(); }

private:
    vodid::test::TempFolder folder_{"vodid-registry"};
};
