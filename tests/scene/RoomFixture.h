#pragma once

// The room's test fixture: the room without a window (support/RoomOnDisk.h) in the test's home.
#include "support/RoomOnDisk.h"
#include "support/TempHome.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lumiroom::test {

// The test fixture over a room in the test's home.
class RoomTest : public ::testing::Test, public TRoomOnDisk {
protected:
    RoomTest() : TRoomOnDisk(lumiroom::test::CurrentHome()->Root()) {}
    void TearDown() override { room.reset(); }

    void Touch(const QString& name) { ASSERT_TRUE(TRoomOnDisk::Touch(name)); }
    void WriteLayout(const std::vector<std::pair<QString, TItemLayout>>& places) {
        ASSERT_TRUE(TRoomOnDisk::WriteLayout(places));
    }
};

} // namespace lumiroom::test
