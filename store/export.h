// The export macro of libzavi-store.so: what the platform stand-ins, the
// host and our own modules call in it is marked with it, the rest of it is
// hidden.
#ifndef ZAVI_STORE_EXPORT_H_
#define ZAVI_STORE_EXPORT_H_

#define ZAVI_STORE_EXPORT __attribute__((visibility("default")))

#endif  // ZAVI_STORE_EXPORT_H_
