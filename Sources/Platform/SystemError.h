#pragma once

#include <QString>

/// The system's own text for an errno value ("Permission denied"), decoded from the locale's
/// encoding as the C library gives it: what every reason a system call failed reads as.
QString systemErrorText(int error);
