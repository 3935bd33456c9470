// The player on the demo card in a program folder of its own, started on the tests' X server as a user starts it.
#pragma once

#include <gtest/gtest.h>

#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

#include "tests/support/temp_folder.h"

namespace xtest {

class DemoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The demo written by the demo-card tool and the map pages laid beside it, as run.sh prepares them, with
    // `config` as Config.ini (none: a first start); returns once the main window shows.
    void StartOnTheDemo(const char* config);
    // The place of the player's visible window of that title, or of that size when one is given.
    std::optional<QRect> Find(const QString& title, std::optional<QSize> size = std::nullopt) const;
    QPoint OnScreen(QPoint client) const { return main_->topLeft() + client; }
    QRect OnScreen(QRect client) const { return client.translated(main_->topLeft()); }

    testsupport::TempFolder folder_;
    QProcess player_;
    std::optional<QRect> main_;  // the main window's place on the screen
};

}  // namespace xtest
