#pragma once

#include <QFont>

// The font the windows are designed in: Tahoma, 11 pixels high. Where the
// system lacks Tahoma, the copy shipped with Wine's fonts is registered on
// first use when present; else the platform's default sans serif face at
// 11 pixels. Needs the application object.
QFont DesignedFont();
