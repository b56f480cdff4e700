// Gives a test an empty registry folder of its own.
#pragma once

#include "platform/base/tests/temp_folder.h"
#include "platform/registry/hive_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Points VODID_REGISTRY at a fresh temporary folder while it lives; the process's cached hives are dropped on
// the way in and out, so that nothing registered reaches another test, also when the test stops early.
class ScopedRegistry {
public:
    explicit ScopedRegistry(const std::string& prefix = "vodid-registry") : folder_(prefix) {
        if (folder_.ok()) setenv("VODID_REGISTRY", folder_.path().c_str(), 1);
        vodid::registry::dropCachedHives();
    }
    ~ScopedRegistry() {
        unsetenv("VODID_REGISTRY");
        vodid::registry::dropCachedHives();
    }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

    bool ok() const { return folder_.ok(); }
    const std::string& path() const { return folder_.path(); }

private:
    vodid::test::TempFolder folder_;
};

class RegistryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        registry_.emplace();
        ASSERT_TRUE(registry_->ok());
    }
    void TearDown() override { registry_.reset(); }
    const std::string& folder() const { return registry_->path(); }
    // Forgets the parsed trees so the next call reads the files again.
    static void dropProcessCache() { vodid::registry::dropCachedHives(); }

private:
    std::optional<ScopedRegistry> registry_;
};
