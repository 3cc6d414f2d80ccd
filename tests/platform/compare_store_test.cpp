// A store that happens only while the byte still holds what was read: the
// keeper's acknowledgement must not overwrite a door's newer post.
#include <gtest/gtest.h>

#include "host_tools.h"
#include "keeper/mailbox.h"
#include "machine.h"
#include "support/pc_map.h"
#include "test_controls.h"

namespace {

TEST(CompareStore, StoresOnlyOverTheExpectedValue) {
  HostUseAnonymousImage();
  WriteMailbox(kDoorStateOffset, kDoorEnded);
  EXPECT_TRUE(ReplaceMailbox(kDoorStateOffset, kDoorEnded, kDoorEndSeen));
  EXPECT_EQ(ReadMailbox(kDoorStateOffset), kDoorEndSeen);

  WriteMailbox(kDoorStateOffset, kDoorRunning);  // a door started meanwhile
  EXPECT_FALSE(ReplaceMailbox(kDoorStateOffset, kDoorEnded, kDoorEndSeen));
  EXPECT_EQ(ReadMailbox(kDoorStateOffset), kDoorRunning);
  EXPECT_EQ(HostImage()[pc::kDoorState], kDoorRunning);
}

}  // namespace
