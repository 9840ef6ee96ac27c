#pragma once

#include <memory>

#include <gtest/gtest.h>

#include <QApplication>

#include "ui/appearance.h"

namespace qcm::testing {

// The test program's QApplication, with the toolkit's start-up settings; included once per
// test program.
class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "gui_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        ui::setup_toolkit(*app_);
    }
    void TearDown() override { app_.reset(); }

  private:
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] inline const auto* const qt_environment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace qcm::testing
