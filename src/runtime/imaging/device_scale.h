// The desktop's integer scale: how many device pixels, across and down, show
// one pixel of the runtime. 1 unless the display driver sets another at its
// start-up. At a scale above 1 the faces the program paints keep a second,
// finer copy drawn at that scale (see PixelBuffer::fine), which the driver
// shows instead of enlarging the plain one.
#pragma once

namespace rt::imaging {

void SetDeviceScale(int scale);
int DeviceScale();

}  // namespace rt::imaging
