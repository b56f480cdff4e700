// A script host's view of an automation object, for tests: IDispatch only, as a scripting engine drives it
// (script_object.h), with the driver's failed expectations (expectOk, expectError, an enumerator that
// answers neither S_OK nor S_FALSE) reported as failures of the running test.
//
//   script_test::ScriptObject pens = ctl.get(u"SeriesSet").object();
//   pens.call(u"Add", {u"Flow", 0xFF}).expectOk();
//   EXPECT_EQ(pens.get(u"Item", {u"flow"}).object().get(u"Color").value.lVal, 0xFF);
//   for (script_test::ScriptObject& pen : pens.forEach()) ...
#pragma once

#include "platform/com/tests/script_object.h"

#include <gtest/gtest.h>

namespace script_test {

inline const bool g_failuresGoToTheTest = (
    g_reportFailure = [](const std::string& message) { ADD_FAILURE() << message; }, true);

} // namespace script_test
