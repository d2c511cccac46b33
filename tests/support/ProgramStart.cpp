/*
 * Lays out the programs in the temporary folder, points the app at it and runs the start-up there;
 * only on success are its settings and the requested mode stored in the app.
 */
#include "support/ProgramStart.h"

#include "core/Startup.h"
#include "gui/App.h"

#include <gtest/gtest.h>

namespace testing_support {

bool startProgram(const TempFolder& dir, int mode) {
    dir.installPrograms(false);
    gui::app().folder = dir.path();
    auto r = core::runStartup(dir.path());
    EXPECT_EQ(r.outcome, core::StartupResult::Outcome::Ok) << r.error.text;
    if (r.outcome != core::StartupResult::Outcome::Ok) return false;
    gui::app().settings = r.settings;
    gui::app().mode = core::ModeContext::forMode(mode);
    return true;
}

} // namespace testing_support
