// Gives every test an empty registry folder of its own.
#pragma once

#include "platform/registry/hive_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vodid-registry-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        setenv("VODID_REGISTRY", folder_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("VODID_REGISTRY");
        std::filesystem::remove_all(folder_);
    }
    const std::string& folder() const { return folder_; }
    // Forgets the parsed trees so the next call reads the files again.
    static void dropProcessCache() { vodid::registry::dropCachedHives(); }

private:
    std::string folder_;
};
