#pragma once

#include <QUuid>

namespace Scanning {

/// A new random (version 4) UUID. Each thread's generator is seeded once from the system
/// source: QUuid::createUuid() asks the CPU's random instruction for every id, which took a
/// noticeable share of a large scan.
QUuid newRecordId();

} // namespace Scanning
