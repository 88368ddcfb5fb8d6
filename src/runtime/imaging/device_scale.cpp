/*
 * Holds one process-wide scale, clamped so that readers get at least 1.
 */
#include "runtime/imaging/device_scale.h"

namespace rt::imaging {
namespace {
int g_scale = 1;
}

void SetDeviceScale(int scale) { g_scale = scale > 1 ? scale : 1; }
int DeviceScale() { return g_scale; }

}  // namespace rt::imaging
