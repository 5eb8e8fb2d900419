// Device GUIDs from instance ids, against values from an independent
// implementation (Python's uuid.uuid5 with uuid.NAMESPACE_DNS).
#include <gtest/gtest.h>

#include "package/InstanceGuid.h"

TEST(InstanceGuid, IsTheVersion5UuidInTheDnsNamespace) {
    const struct {
        const char* instanceId;
        const char* guid;
    } rows[] = {
        {"USB\\VID_2341&PID_804D", "76f4f6e5-ebd6-5de8-8fdf-463b820c4c9d"},
        {"USB\\VID_2341&PID_804D&MODEL_MERVIX-3G", "e49d1447-4440-5ade-b7e7-09ee903fe3ed"},
        {"Grüße", "d608d6cd-4cee-54a1-8e24-8ca9de8ac858"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(InstanceIdGuid(row.instanceId), row.guid) << row.instanceId;
}
