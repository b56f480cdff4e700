// The control of a test, hosted by ControlHost: made before the test body and closed after it.
#pragma once

#include "control/tests/control_host.h"

#include "platform/gdi/gui_app.h"
#include "platform/ui/desktop.h"

#include <QDir>
#include <gtest/gtest.h>

#include <string>

namespace control_test {

// What a window shows, with its child windows, saved as artifacts/control/<name>.png for a person to
// look at; answers the image (null when the window shows nothing).
inline QImage saveWindowPng(HWND window, const char* name) {
    const QImage image = vodid::ui::windowImageWithChildren(window);
    if (image.isNull()) return image;
    const std::string dir = std::string(VODID_ARTIFACTS_DIR) + "/control";
    QDir().mkpath(QString::fromStdString(dir));
    vodid::gdi::savePng(image, dir, name);
    return image;
}

class ControlFixture : public ::testing::Test, public ControlHost {
protected:
    void SetUp() override { ASSERT_TRUE(create()); }
    void TearDown() override { destroy(); }
};

} // namespace control_test
