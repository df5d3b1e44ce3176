// The export macro of the platform's libraries: what a module may call in
// libzavi-webapi.so and libzavi-platform.so is marked with it, the rest of
// them is hidden.
#ifndef ZAVI_PLATFORM_EXPORT_H_
#define ZAVI_PLATFORM_EXPORT_H_

#define ZAVI_PLATFORM_EXPORT __attribute__((visibility("default")))

#endif  // ZAVI_PLATFORM_EXPORT_H_
