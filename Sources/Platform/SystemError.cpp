/*
 * Wraps strerror so a failed call's errno reads as a QString.
 */
#include "Platform/SystemError.h"

#include <cstring>

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
