#pragma once

#include <string>
#include <string_view>

// The GUID a firmware package names a device by, made from one of the
// device's instance ids ("USB\VID_2341&PID_804D") as a version-5 UUID in the
// DNS namespace over the id's text: "xxxxxxxx-xxxx-5xxx-yxxx-xxxxxxxxxxxx",
// lowercase.
std::string InstanceIdGuid(std::string_view instanceId);
